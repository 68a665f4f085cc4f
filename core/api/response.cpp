#include "core/api/response.hpp"

#include <array>
#include <memory>

#include "common/utf8.hpp"
#include "core/api/decode_json.hpp"

namespace vokta::core::api {
namespace {

struct ServerErrorBody {
    std::string code;
    std::optional<std::string> message;
    std::optional<std::string> trace_id;
    std::optional<json::Value> details;
};

struct ServerErrorEnvelope {
    ServerErrorBody error;
};

constexpr std::size_t kMessageBytes = 200;

std::string_view code_for_status(std::uint16_t status) {
    switch (status) {
        case 401: return "not_authenticated";
        case 403: return "permission_denied";
        case 404: return "not_found";
        case 409: return "version_conflict";
        case 429: return "rate_limited";
        default: return status < 500 ? "bad_request" : "server_error";
    }
}

}  // namespace
}  // namespace vokta::core::api

template <>
struct vokta::json::Record<vokta::core::api::ServerErrorBody> {
    using T = vokta::core::api::ServerErrorBody;
    static constexpr std::string_view name = "ServerErrorBody";
    static constexpr auto fields = std::tuple{
        vokta::json::field("code", &T::code),
        vokta::json::field("message", &T::message),
        vokta::json::field("traceId", &T::trace_id),
        vokta::json::field("details", &T::details),
    };
};

template <>
struct vokta::json::Record<vokta::core::api::ServerErrorEnvelope> {
    using T = vokta::core::api::ServerErrorEnvelope;
    static constexpr std::string_view name = "ServerErrorEnvelope";
    static constexpr auto fields = std::tuple{vokta::json::field("error", &T::error)};
};

namespace vokta::core::api::client {

std::string shorten_body(std::string_view body) {
    if (body.size() <= kMessageBytes) {
        return std::string(body);
    }
    std::size_t end = 0;
    while (end < body.size()) {
        const auto next = common::decode_utf8_char(body, end);
        if (end + next.length > kMessageBytes) {
            break;
        }
        end += next.length;
    }
    return std::string(body.substr(0, end)) + "\xE2\x80\xA6";
}

ApiError map_error_response(std::uint16_t status, std::string_view body) {
    if (auto envelope = decode_json<ServerErrorEnvelope>(body)) {
        ServerErrorBody& error = envelope->error;
        return ApiError{
            .code = std::move(error.code),
            .status = status,
            .trace_id = std::move(error.trace_id),
            .message = std::move(error.message),
            .details = error.details && !error.details->is_null()
                           ? std::make_shared<const json::Value>(std::move(*error.details))
                           : nullptr,
        };
    }
    return ApiError{
        .code = std::string(code_for_status(status)),
        .status = status,
        .message = shorten_body(body),
    };
}

bool is_session_invalid(const ApiError& error) {
    static constexpr std::array<std::string_view, 4> kCodes = {"invalid_token", "not_authenticated",
                                                               "authentication_failed", "desktop_session_replaced"};
    for (const std::string_view code : kCodes) {
        if (error.code == code) {
            return true;
        }
    }
    return error.status == 401;
}

}  // namespace vokta::core::api::client
