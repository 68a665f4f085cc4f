#pragma once
// The USB subcommands: enumerate, aoa-activate and hid-keyboard-test, and how the operation
// trace is printed while they run.
#include <cstdint>
#include <expected>
#include <ostream>
#include <span>
#include <string>

#include "cli/error_report.hpp"
#include "pal/pacing.hpp"
#include "pal/usb_backend.hpp"
#include "pal/usb_event.hpp"

namespace vokta::cli {

// Where results and warnings go: standard output and standard error in the program.
struct Output {
    std::ostream& out;
    std::ostream& err;
};

using CommandResult = std::expected<void, CliError>;

std::expected<vokta_pal::UsbDeviceInfo, CliError> find_by_platform_id(vokta_pal::UsbBackend& backend,
                                                                      const std::string& platform_id);

void print_devices(std::ostream& out, std::span<const vokta_pal::UsbDeviceInfo> devices);
CommandResult print_devices_json(std::ostream& out, std::span<const vokta_pal::UsbDeviceInfo> devices);

// One line per event: compact JSON, or "Info HidRegister [hid.register_hid.ok] register_hid: ok 412us".
void emit_event(std::ostream& out, bool json, const vokta_pal::UsbEvent& event);

// Some("...") with Rust-style escapes, or None.
std::string debug_text(const std::optional<std::string>& value);

CommandResult run_enumerate(vokta_pal::UsbBackend& backend, bool json, const Output& output);
CommandResult run_aoa_activate(vokta_pal::UsbBackend& backend, bool json, const std::string& platform_id,
                               std::uint64_t reenum_ms, const Output& output);
CommandResult run_hid_keyboard_test(vokta_pal::UsbBackend& backend, bool json, const std::string& platform_id,
                                    const Output& output, const vokta_pal::Pacing& pacing = {});

}  // namespace vokta::cli
