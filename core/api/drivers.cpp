#include "core/api/drivers.hpp"

#include <utility>

#include "common/text.hpp"
#include "core/api/answer_text.hpp"
#include "core/api/decode_json.hpp"
#include "core/api/request.hpp"
#include "core/api/session_state.hpp"
#include "core/api/transport.hpp"

namespace vokta::core::api {
namespace {

struct RejectedListWire {
    std::string revision;
    std::string updated_at;
    std::vector<RejectedDeviceEntryPayload> entries;
    bool unchanged = false;
};

struct SubscribeRequest {
    std::string package_key;
    std::string request_id;
    std::string email;
    std::string language;
    std::string device_label;
};

struct SubscribeResponse {
    std::string status;
};

}  // namespace
}  // namespace vokta::core::api

template <>
struct vokta::json::Record<vokta::core::api::RejectedListWire> {
    using T = vokta::core::api::RejectedListWire;
    static constexpr std::string_view name = "RejectedListWire";
    static constexpr auto fields = std::tuple{
        vokta::json::field("revision", &T::revision).with_default(),
        vokta::json::field("updatedAt", &T::updated_at).with_default(),
        vokta::json::field("entries", &T::entries).with_default(),
        vokta::json::field("unchanged", &T::unchanged).with_default(),
    };
};

template <>
struct vokta::json::Record<vokta::core::api::SubscribeRequest> {
    using T = vokta::core::api::SubscribeRequest;
    static constexpr std::string_view name = "SubscribeRequest";
    static constexpr auto fields = std::tuple{
        vokta::json::field("packageKey", &T::package_key),
        vokta::json::field("requestId", &T::request_id),
        vokta::json::field("email", &T::email),
        vokta::json::field("language", &T::language),
        vokta::json::field("deviceLabel", &T::device_label),
    };
};

template <>
struct vokta::json::Record<vokta::core::api::SubscribeResponse> {
    using T = vokta::core::api::SubscribeResponse;
    static constexpr std::string_view name = "SubscribeResponse";
    static constexpr auto fields = std::tuple{vokta::json::field("status", &T::status)};
};

namespace vokta::core::api::client {
namespace {

constexpr std::string_view kRejectedPath = "/drivers/rejected-devices";

bool is_revision(std::string_view text) {
    if (text.size() != 16) {
        return false;
    }
    for (const char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) {
            return false;
        }
    }
    return true;
}

// The exchange's body as text, or the error the exchange stands for.
ApiResult<std::string> plain_exchange(ApiClient& client, std::string url) {
    auto outcome = transport::perform(client.agent(), transport::Request{
                                                          .method = "GET",
                                                          .url = std::move(url),
                                                          .headers = {{"Accept", "application/json"}},
                                                          .body_limit = kMaxApiBody,
                                                      });
    if (!outcome) {
        ApiError error = client_error("network_error");
        error.message = std::move(outcome.error());
        return std::unexpected(std::move(error));
    }
    return answer_text(*outcome);
}

}  // namespace

std::string rejected_devices_path(std::string_view revision) {
    const std::string_view trimmed = common::trim(revision);
    if (!is_revision(trimmed)) {
        return std::string(kRejectedPath);
    }
    return std::string(kRejectedPath) + "?since=" + std::string(trimmed);
}

ApiResult<RejectedFetch> fetch_rejected_devices(ApiClient& client, std::string_view revision) {
    auto body = plain_exchange(client, base_url(client) + rejected_devices_path(revision));
    if (!body) {
        return std::unexpected(std::move(body.error()));
    }
    auto wire = decode_json<RejectedListWire>(*body);
    if (!wire) {
        return std::unexpected(std::move(wire.error()));
    }
    if (wire->unchanged) {
        return RejectedListUnchanged{};
    }
    return FetchedRejectedList{
        .revision = std::move(wire->revision),
        .updated_at = std::move(wire->updated_at),
        .entries = std::move(wire->entries),
    };
}

ApiResult<std::string> subscribe_driver_notification(ApiClient& client, std::string_view package_key,
                                                     std::string_view request_id, std::string_view email,
                                                     std::string_view language, std::string_view device_label) {
    const Credential credential = current_credential(client);
    const std::string body = json::encode_text(SubscribeRequest{
        .package_key = std::string(package_key),
        .request_id = std::string(request_id),
        .email = std::string(email),
        .language = std::string(language),
        .device_label = std::string(device_label),
    });
    auto answer = send_request(client, "POST", "/driver-packages/notify/subscribe", body, credential.mode,
                               credential.secret ? &*credential.secret : nullptr, false, language);
    if (!answer) {
        return std::unexpected(std::move(answer.error()));
    }
    auto decoded = decode_json<SubscribeResponse>(*answer);
    if (!decoded) {
        return std::unexpected(std::move(decoded.error()));
    }
    return std::move(decoded->status);
}

}  // namespace vokta::core::api::client
