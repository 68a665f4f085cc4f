#pragma once
// `bind`: puts one USB interface on WinUSB. It looks the interface up, refuses locked ones,
// selects the hardware id the package targets, prepares the package (a generated INF or a
// verified package.zip), saves the recovery point, runs pnputil /add-driver and decides what
// its exit code means, with a short check of the interface's driver for the two ambiguous codes.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "driver-helper/command_line.hpp"
#include "driver-helper/device_interface.hpp"
#include "driver-helper/enumerate.hpp"
#include "driver-helper/helper_error.hpp"
#include "driver-helper/pnputil.hpp"
#include "platform/random.hpp"

namespace vokta::driver_helper {

// Below the desktop side's 300 s for the whole bind.
inline constexpr std::chrono::milliseconds kPnputilAddLimit{240'000};

struct BindOutcome {
    std::string instance_id;
    std::string generated_inf_path;
    std::optional<std::string> generated_cat_path;
    bool signed_cat = false;
    std::optional<std::string> installed_oem_inf;
    std::string interface_guid;
    std::string state_file;
    DeviceInterface original;
    bool dry_run = false;
};

// What a bind reaches on the machine.
struct BindPorts {
    NodeSetOpener open_nodes;
    std::function<bool()> elevated;
    PnputilRunner pnputil;
    std::function<void(std::chrono::milliseconds)> sleep;
    std::function<platform::RandomSource&()> random;
};

namespace bind {

inline constexpr int kVerifyLookups = 10;
inline constexpr std::chrono::milliseconds kVerifyPause{300};

// "USB\VID&PID&MI" from the first id with all three, else (not for a composite parent) "USB\VID&PID"
// from the first id of exactly those two tokens.
std::optional<std::string> select_hardware_id(const DeviceInterface& interface);

// "0x" + 8 upper-case hex digits of the unsigned 32-bit value.
std::string exit_code_hex(std::int32_t exit_code);
std::optional<std::string> pnputil_error_name(std::string_view exit_hex);
std::optional<std::string> pnputil_diagnosis(std::string_view exit_hex, bool signed_package);

std::optional<std::string> parse_published_name(std::string_view stdout_text);
bool stdout_reports_device(std::string_view stdout_text, std::string_view instance_id);

// Two upper-case hex digits a byte, at most the first 4096 bytes, then "..." when there were more.
std::string hex_dump(std::string_view bytes);

// The interface seen on WinUSB within the lookups; the interface as last seen when it was.
std::optional<DeviceInterface> verify_winusb(std::string_view instance_id, const BindPorts& ports);

HelperResult<BindOutcome> bind_interface(const command::Bind& request, const BindPorts& ports);

}  // namespace bind
}  // namespace vokta::driver_helper

template <>
struct vokta::json::Record<vokta::driver_helper::BindOutcome> {
    using T = vokta::driver_helper::BindOutcome;
    static constexpr std::string_view name = "BindOutcome";
    static constexpr auto fields = std::tuple{
        field("instance_id", &T::instance_id),
        field("generated_inf_path", &T::generated_inf_path),
        field("generated_cat_path", &T::generated_cat_path),
        field("signed_cat", &T::signed_cat),
        field("installed_oem_inf", &T::installed_oem_inf),
        field("interface_guid", &T::interface_guid),
        field("state_file", &T::state_file),
        field("original", &T::original),
        field("dry_run", &T::dry_run),
    };
};
