#include "cli/usb_commands.hpp"

#include <chrono>
#include <exception>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/json/decode.hpp"
#include "common/utf8.hpp"
#include "pal/accessory.hpp"
#include "pal/accessory_hid.hpp"

namespace vokta::cli {
namespace {

constexpr std::uint64_t kLatencyBudgetMicros = 100000;

vokta_pal::UsbEventSink event_printer(std::ostream& out, bool json) {
    return [&out, json](vokta_pal::UsbEvent event) { emit_event(out, json, event); };
}

std::chrono::milliseconds clamp_to_duration(std::uint64_t ms) {
    constexpr auto widest = static_cast<std::uint64_t>(std::numeric_limits<std::chrono::milliseconds::rep>::max());
    return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(std::min(ms, widest)));
}

}  // namespace

std::string debug_text(const std::optional<std::string>& value) {
    if (!value) return "None";
    std::string out = "Some(\"";
    const std::string& text = *value;
    for (std::size_t pos = 0; pos < text.size();) {
        const common::Utf8Char c = common::decode_utf8_char(text, pos);
        pos += c.length;
        switch (c.code_point) {
            case U'"': out += "\\\""; break;
            case U'\\': out += "\\\\"; break;
            case U'\t': out += "\\t"; break;
            case U'\r': out += "\\r"; break;
            case U'\n': out += "\\n"; break;
            case U'\0': out += "\\0"; break;
            default:
                if (c.code_point < 0x20 || (c.code_point >= 0x7F && c.code_point < 0xA0)) {
                    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c.code_point));
                } else {
                    common::append_utf8(out, c.code_point);
                }
        }
    }
    return out + "\")";
}

std::expected<vokta_pal::UsbDeviceInfo, CliError> find_by_platform_id(vokta_pal::UsbBackend& backend,
                                                                      const std::string& platform_id) {
    auto devices = vokta_pal::enumerate(backend);
    if (!devices) return std::unexpected(CliError{"enumerate failed: " + vokta_pal::display_text(devices.error()), {}});
    for (auto& device : *devices) {
        if (device.platform_id == platform_id) return std::move(device);
    }
    return std::unexpected(CliError{"no device with platform_id " + platform_id, {}});
}

void print_devices(std::ostream& out, std::span<const vokta_pal::UsbDeviceInfo> devices) {
    out << "Found " << devices.size() << " USB device(s)\n";
    for (const auto& device : devices) {
        out << fmt::format("  [{}] 0x{:04x}:0x{:04x} cap={} product={} serial={}\n", device.platform_id, device.vid,
                           device.pid, vokta_pal::capability_display_name(device.capability),
                           debug_text(device.product), debug_text(device.serial));
        for (const auto& interface : device.interfaces) {
            out << fmt::format("    interface {} class=0x{:02x} subclass=0x{:02x} hwid={}\n",
                               interface.interface_number, interface.interface_class, interface.subclass,
                               interface.hardware_id);
        }
    }
}

CommandResult print_devices_json(std::ostream& out, std::span<const vokta_pal::UsbDeviceInfo> devices) {
    try {
        const std::vector<vokta_pal::UsbDeviceInfo> list(devices.begin(), devices.end());
        out << json::to_string_pretty(json::encode(list)) << "\n";
        return {};
    } catch (const std::exception& error) {
        return std::unexpected(CliError{error.what(), {}});
    }
}

void emit_event(std::ostream& out, bool json, const vokta_pal::UsbEvent& event) {
    if (json) {
        std::string line;
        try {
            line = vokta_pal::usb_event_json(event);
        } catch (const std::exception&) {
            line = "{}";
        }
        out << line << "\n" << std::flush;
        return;
    }
    std::string line = fmt::format("{} {}", vokta_pal::display_name(event.severity),
                                   vokta_pal::display_name(event.step));
    if (event.code) line += " [" + *event.code + "]";
    line += " " + event.message;
    if (event.usb) line += " " + vokta_pal::elapsed_micros_text(event.usb->elapsed_micros) + "us";
    out << line << "\n" << std::flush;
}

CommandResult run_enumerate(vokta_pal::UsbBackend& backend, bool json, const Output& output) {
    const auto listing = backend.enumerate_with_gaps();
    if (!listing) return std::unexpected(CliError{"enumerate failed: " + vokta_pal::display_text(listing.error()), {}});
    if (json) {
        if (auto printed = print_devices_json(output.out, listing->devices); !printed) return printed;
    } else {
        print_devices(output.out, listing->devices);
    }
    // What was listed stays printed (vendor ids to write a udev rule for), but a run that could
    // read nothing fails, so that a script can tell it from a machine with no phone.
    if (auto unreadable = vokta_pal::nothing_readable(listing->gaps)) {
        return std::unexpected(CliError{"USB could not be read: " + *unreadable, {}});
    }
    return {};
}

CommandResult run_aoa_activate(vokta_pal::UsbBackend& backend, bool json, const std::string& platform_id,
                               std::uint64_t reenum_ms, const Output& output) {
    const vokta_pal::UsbEventSink sink = event_printer(output.out, json);
    const auto device = find_by_platform_id(backend, platform_id);
    if (!device) return std::unexpected(device.error());
    const auto activated = vokta_pal::activate_aoa(backend, device->id, vokta_pal::default_accessory_identity(), sink,
                                                   clamp_to_duration(reenum_ms));
    if (!activated) {
        return std::unexpected(CliError{"AOA activation failed: " + vokta_pal::display_text(activated.error()), {}});
    }
    output.out << fmt::format("AOA activation OK: new id pid=0x{:04x} platform_id={}\n", activated->id.pid,
                              activated->id.platform_id);
    return {};
}

CommandResult run_hid_keyboard_test(vokta_pal::UsbBackend& backend, bool json, const std::string& platform_id,
                                    const Output& output, const vokta_pal::Pacing& pacing) {
    const vokta_pal::UsbEventSink sink = event_printer(output.out, json);
    const auto device = find_by_platform_id(backend, platform_id);
    if (!device) return std::unexpected(device.error());
    const auto outcome = vokta_pal::run_hid_keyboard_test(backend, device->id, sink, pacing);
    if (!outcome) return std::unexpected(CliError{vokta_pal::display_text(outcome.error()), {}});
    output.out << fmt::format("HID keyboard test OK: {} steps, max step latency = {} us\n", outcome->total_steps,
                              outcome->longest_step_micros);
    if (outcome->longest_step_micros >= kLatencyBudgetMicros) {
        output.err << fmt::format("WARNING: max step latency {}us exceeds M0-NFR-03 budget (< 100ms).\n",
                                  outcome->longest_step_micros);
    }
    return {};
}

}  // namespace vokta::cli
