#include "desktop/diagnostics/feedback/usb_diagnose.hpp"

#include <system_error>
#include <vector>

#include "common/log/log.hpp"
#include "common/utf8.hpp"
#include "desktop/diagnostics/feedback/bundle.hpp"
#include "desktop/diagnostics/feedback/usb_report.hpp"
#include "platform/atomic_file.hpp"

namespace vokta::feedback {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "vokta_lib::feedback";

// Where the report went, or none when the folder or the file could not be made.
std::optional<fs::path> write_report(const std::expected<fs::path, std::string>& app_data, std::string_view text) {
    if (!app_data) return std::nullopt;
    const fs::path folder = *app_data / "logs";
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return std::nullopt;
    const fs::path file = folder / (std::string(kUsbDiagnosePrefix) + file_stamp() + std::string(kUsbDiagnoseSuffix));
    if (!platform::write_file_atomic(file, text)) return std::nullopt;
    return file;
}

}  // namespace

UsbDiagnoseResult diagnose_usb(vokta_pal::UsbBackend& backend, const std::expected<fs::path, std::string>& app_data) {
    auto listed = backend.enumerate_with_gaps();
    const std::vector<vokta_pal::UsbDeviceInfo> devices = listed ? std::move(listed->devices)
                                                                 : std::vector<vokta_pal::UsbDeviceInfo>{};
    const vokta_pal::ListingGaps gaps = listed ? std::move(listed->gaps) : vokta_pal::ListingGaps{};
    const std::vector<std::string> unread = vokta_pal::describe_gaps(gaps);
    UsbReport report = render_usb_report(devices, now_iso8601(), unread);
    VOKTA_LOG_INFO(kLogTarget, "usb diagnose run", {"device_count", devices.size()});
    const auto written = write_report(app_data, report.text);
    return UsbDiagnoseResult{
        .summary = std::move(report.summary),
        .device_count = devices.size(),
        .log_path = written ? common::decode_utf8_lossy(written->string()) : std::string(),
        .usb_access = vokta_pal::access_gaps(gaps),
    };
}

std::optional<fs::path> latest_usb_diagnose_log(const fs::path& folder, std::string_view prefix,
                                                std::string_view suffix) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return std::nullopt;
    std::optional<fs::path> newest;
    fs::file_time_type newest_time;
    for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
        if (error) break;
        const std::string name = entries->path().filename().string();
        if (!common::is_valid_utf8(name) || !name.starts_with(prefix) || !name.ends_with(suffix)) continue;
        std::error_code time_error;
        const fs::file_time_type written = entries->last_write_time(time_error);
        if (time_error) continue;
        if (!newest || written > newest_time) {
            newest = entries->path();
            newest_time = written;
        }
    }
    return newest;
}

}  // namespace vokta::feedback
