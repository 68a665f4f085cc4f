#pragma once
// The USB diagnosis run: the devices the USB layer sees, written as a report file into the logs
// folder for support, and the newest such report found again for its upload.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "common/json/record.hpp"
#include "pal/usb_backend.hpp"

namespace vokta::feedback {

inline constexpr std::string_view kUsbDiagnosePrefix = "usb-diagnose-";
inline constexpr std::string_view kUsbDiagnoseSuffix = ".log";

struct UsbDiagnoseResult {
    std::string summary;
    std::uint64_t device_count = 0;
    std::string log_path;  // empty when the report could not be written
    std::optional<vokta_pal::UsbAccessGaps> usb_access;  // what the listing could not read
};

// Lists the devices (none when the listing fails), logs the run and writes the report to
// <app data>/logs/usb-diagnose-<stamp>.log, replacing a report of the same second.
UsbDiagnoseResult diagnose_usb(vokta_pal::UsbBackend& backend,
                               const std::expected<std::filesystem::path, std::string>& app_data);

// The folder's entry with the latest last-write time whose name is UTF-8 and has the prefix and
// the suffix; the first one met wins a tie. None for a folder that cannot be read.
std::optional<std::filesystem::path> latest_usb_diagnose_log(const std::filesystem::path& folder,
                                                             std::string_view prefix = kUsbDiagnosePrefix,
                                                             std::string_view suffix = kUsbDiagnoseSuffix);

}  // namespace vokta::feedback

template <>
struct vokta::json::Record<vokta::feedback::UsbDiagnoseResult> {
    using T = vokta::feedback::UsbDiagnoseResult;
    static constexpr std::string_view name = "UsbDiagnoseResult";
    static constexpr auto fields = std::tuple{
        vokta::json::field("summary", &T::summary),
        vokta::json::field("deviceCount", &T::device_count),
        vokta::json::field("logPath", &T::log_path),
        vokta::json::field("usbAccess", &T::usb_access).skip_if_none(),
    };
};
