#pragma once
// The web app's feedback commands: the log upload `feedback_upload_logs` (the bundle of the
// application data folder with a title, a description and the connected phone's description),
// and the USB diagnosis `feedback_diagnose_usb` with the upload of its newest report,
// `feedback_upload_usb_diagnose`. The diagnosis lists devices through the managed UsbBackend.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/json/record.hpp"
#include "core/api/error.hpp"
#include "core/api/feedback.hpp"
#include "desktop/base/commands/dispatcher.hpp"

namespace vokta::feedback {

struct UploadLogsArgs {
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::string> tag;
    std::vector<std::string> priority;
    std::string language;
};

// What the log upload takes from outside the diagnostics, handed over by the composition root as a
// managed state; the diagnostics never reach the cursor link themselves.
struct FeedbackServices {
    // The connected phone as the cursor link knows it, with the trusted phone's app version from
    // the application data folder given; none without a cursor link or a phone that reported itself.
    std::function<std::optional<core::api::FeedbackDeviceInfo>(const std::optional<std::filesystem::path>& app_data)>
        describe_phone;
};

// The application data folder, or "app_data_unavailable" with the reason as its message.
core::api::ApiResult<std::filesystem::path> app_data_dir(commands::shell::AppHandle& app);

// The connected phone as the managed FeedbackServices describe it; none without them.
std::optional<core::api::FeedbackDeviceInfo> phone_snapshot(commands::shell::AppHandle& app);

commands::CommandEntries feedback_command_entries();

}  // namespace vokta::feedback

template <>
struct vokta::json::Record<vokta::feedback::UploadLogsArgs> {
    using T = vokta::feedback::UploadLogsArgs;
    static constexpr std::string_view name = "UploadLogsArgs";
    static constexpr auto fields = std::tuple{
        vokta::json::field("title", &T::title),       vokta::json::field("description", &T::description),
        vokta::json::field("tag", &T::tag),           vokta::json::field("priority", &T::priority).with_default(),
        vokta::json::field("language", &T::language),
    };
};
