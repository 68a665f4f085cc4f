#include "core/api/feedback.hpp"

#include <utility>

#include "core/api/decode_json.hpp"
#include "core/api/presigned_upload.hpp"
#include "core/api/request.hpp"
#include "core/api/session_state.hpp"
#include "core/api/upload_descriptor.hpp"

namespace vokta::core::api {
namespace {

struct LogUploadSessionRequest {
    std::string tag;
    std::string filename;
    std::uint64_t size_bytes = 0;
};

struct LogUploadSession {
    UploadDescriptor upload;
    std::string object_key;
};

struct FeedbackLogRequest {
    std::string tag;
    std::string title;
    std::string description;
    std::string object_key;
    std::string device_key;
    std::string session_id;
    std::optional<FeedbackDeviceInfo> phone;
};

struct LogCreatedResponse {
    std::optional<std::int64_t> id;
};

}  // namespace
}  // namespace vokta::core::api

template <>
struct vokta::json::Record<vokta::core::api::LogUploadSessionRequest> {
    using T = vokta::core::api::LogUploadSessionRequest;
    static constexpr std::string_view name = "LogUploadSessionRequest";
    static constexpr auto fields = std::tuple{
        vokta::json::field("tag", &T::tag),
        vokta::json::field("filename", &T::filename),
        vokta::json::field("sizeBytes", &T::size_bytes),
    };
};

template <>
struct vokta::json::Record<vokta::core::api::LogUploadSession> {
    using T = vokta::core::api::LogUploadSession;
    static constexpr std::string_view name = "LogUploadSession";
    static constexpr auto fields = std::tuple{
        vokta::json::field("upload", &T::upload),
        vokta::json::field("objectKey", &T::object_key),
    };
};

template <>
struct vokta::json::Record<vokta::core::api::FeedbackLogRequest> {
    using T = vokta::core::api::FeedbackLogRequest;
    static constexpr std::string_view name = "FeedbackLogRequest";
    static constexpr auto fields = std::tuple{
        vokta::json::field("tag", &T::tag),
        vokta::json::field("title", &T::title),
        vokta::json::field("description", &T::description),
        vokta::json::field("objectKey", &T::object_key),
        vokta::json::field("deviceKey", &T::device_key),
        vokta::json::field("sessionId", &T::session_id),
        vokta::json::field("phone", &T::phone).skip_if_none(),
    };
};

template <>
struct vokta::json::Record<vokta::core::api::LogCreatedResponse> {
    using T = vokta::core::api::LogCreatedResponse;
    static constexpr std::string_view name = "LogCreatedResponse";
    static constexpr auto fields = std::tuple{vokta::json::field("id", &T::id)};
};

namespace vokta::core::api::client {

ApiResult<UploadedLog> upload_feedback_log(ApiClient& client, const std::string& bytes, std::string_view filename,
                                           const FeedbackLogMeta& meta, std::string_view language) {
    if (bytes.empty()) {
        return std::unexpected(client_error("nothing_to_upload"));
    }
    const Credential credential = current_credential(client);
    const Secret* secret = credential.secret ? &*credential.secret : nullptr;

    const std::string session_body = json::encode_text(
        LogUploadSessionRequest{.tag = meta.tag, .filename = std::string(filename), .size_bytes = bytes.size()});
    auto session_answer = send_request(client, "POST", "/feedback/logs/upload-sessions", session_body, credential.mode,
                                       secret, false, language);
    if (!session_answer) {
        return std::unexpected(std::move(session_answer.error()));
    }
    auto session = decode_json<LogUploadSession>(*session_answer);
    if (!session) {
        return std::unexpected(std::move(session.error()));
    }

    if (auto stored = presigned_upload(client, session->upload.method, session->upload.url,
                                       upload_headers(session->upload), bytes);
        !stored) {
        ApiError error = client_error("upload_failed");
        error.status = stored.error().status;
        error.message = std::move(stored.error().message);
        return std::unexpected(std::move(error));
    }

    const std::string log_body = json::encode_text(FeedbackLogRequest{
        .tag = meta.tag,
        .title = meta.title,
        .description = meta.description,
        .object_key = session->object_key,
        .device_key = meta.device_key,
        .session_id = meta.session_id,
        .phone = meta.phone,
    });
    auto log_answer = send_request(client, "POST", "/feedback/logs", log_body, credential.mode, secret, false,
                                   language);
    if (!log_answer) {
        return std::unexpected(std::move(log_answer.error()));
    }
    auto created = decode_json<LogCreatedResponse>(*log_answer);
    if (!created) {
        return std::unexpected(std::move(created.error()));
    }
    return UploadedLog{.id = created->id, .object_key = std::move(session->object_key)};
}

}  // namespace vokta::core::api::client
