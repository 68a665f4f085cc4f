#pragma once
// Handing a diagnostic bundle to the service with a short report: an upload session, the bytes
// to the presigned address it names, then the report registered against the stored object.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "common/json/record.hpp"
#include "core/api/client.hpp"
#include "core/api/error.hpp"

namespace vokta::core::api {

struct FeedbackDeviceInfo {
    std::string brand{};
    std::string model{};
    std::optional<std::uint32_t> android_api{};
    std::string app_version{};
};

struct FeedbackLogMeta {
    std::string tag{};  // the kind of upload, the caller's choice
    std::string title{};
    std::string description{};
    std::string device_key{};  // may be empty
    std::string session_id{};  // may be empty
    std::optional<FeedbackDeviceInfo> phone{};
};

struct UploadedLog {
    std::optional<std::int64_t> id{};  // the service's id of the new log, when it gives one
    std::string object_key{};
    friend bool operator==(const UploadedLog&, const UploadedLog&) = default;
};

namespace client {

// With the current session (both API requests signed when there is one). Empty `bytes` are
// "nothing_to_upload" with nothing sent; a failed storage upload is "upload_failed" with its
// status and message, and the report is then not registered. Never retried.
ApiResult<UploadedLog> upload_feedback_log(ApiClient& client, const std::string& bytes, std::string_view filename,
                                           const FeedbackLogMeta& meta, std::string_view language);

}  // namespace client
}  // namespace vokta::core::api

template <>
struct vokta::json::Record<vokta::core::api::FeedbackDeviceInfo> {
    using T = vokta::core::api::FeedbackDeviceInfo;
    static constexpr std::string_view name = "FeedbackDeviceInfo";
    static constexpr auto fields = std::tuple{
        vokta::json::field("brand", &T::brand),
        vokta::json::field("model", &T::model),
        vokta::json::field("androidApi", &T::android_api).skip_if_none(),
        vokta::json::field("appVersion", &T::app_version),
    };
};
