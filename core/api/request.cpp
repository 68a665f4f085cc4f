#include "core/api/request.hpp"

#include "common/log/log.hpp"
#include "common/utf8.hpp"
#include "core/api/answer_text.hpp"
#include "core/api/client_info.hpp"
#include "core/api/response.hpp"
#include "core/api/signing.hpp"
#include "core/api/transport.hpp"

namespace vokta::core::api::client {
namespace {

constexpr std::string_view kRequestLogTarget = "vokta_core::api::client";

// What send_request copies under the client's mutex at its start.
struct RequestCopy {
    std::string base_url;
    ClientInfoHeader header;
    bool signature_bound = false;
};

std::vector<std::string_view> segments(std::string_view path) {
    path = path.substr(0, path.find('?'));
    while (!path.empty() && path.front() == '/') {
        path.remove_prefix(1);
    }
    while (!path.empty() && path.back() == '/') {
        path.remove_suffix(1);
    }
    std::vector<std::string_view> out;
    while (true) {
        const auto slash = path.find('/');
        out.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) {
            return out;
        }
        path.remove_prefix(slash + 1);
    }
}

bool is_placeholder(std::string_view segment) {
    return !segment.empty() && segment.front() == '{' && segment.back() == '}';
}

std::string_view without_query(std::string_view path) { return path.substr(0, path.find('?')); }

ApiError network_error(std::string text) {
    ApiError error = client_error("network_error");
    error.message = std::move(text);
    return error;
}

// A header value cannot hold line breaks or other control characters; left in, a language tag
// from the web app could add headers of its own.
std::string header_safe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            out += c;
        }
    }
    return out;
}

// The body as text, invalid UTF-8 replaced.
std::string body_text(const std::string& bytes) { return common::decode_utf8_lossy(bytes); }

}  // namespace

ApiResult<std::string> answer_text(const transport::Response& response) {
    if (response.status < 400) {
        if (response.read_error) {
            ApiError error = client_error("invalid_response");
            error.message = "read body: " + *response.read_error;
            return std::unexpected(std::move(error));
        }
        return body_text(response.body);
    }
    const std::string body = response.read_error ? std::string() : body_text(response.body);
    return std::unexpected(map_error_response(static_cast<std::uint16_t>(response.status), body));
}

std::string encode_component(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool keep = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                          (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
        if (keep) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0f];
        }
    }
    return out;
}

std::string encode_segment(std::string_view text) {
    if (!text.empty() && text.find_first_not_of('.') == std::string_view::npos) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            out += "%2E";
        }
        return out;
    }
    return encode_component(text);
}

void push_query_param(std::string& query, std::string_view key, std::string_view value) {
    query += '&';
    query += key;
    query += '=';
    query += encode_component(value);
}

bool is_signature_bound(std::string_view path, std::span<const std::string> templates) {
    const auto wanted = segments(path);
    for (const std::string& candidate : templates) {
        const auto pattern = segments(candidate);
        if (pattern.size() != wanted.size()) {
            continue;
        }
        bool match = true;
        for (std::size_t i = 0; i < pattern.size() && match; ++i) {
            match = is_placeholder(pattern[i]) || pattern[i] == wanted[i];
        }
        if (match) {
            return true;
        }
    }
    return false;
}

std::string base_path(std::string_view base_url) {
    const auto scheme_end = base_url.find("://");
    if (scheme_end == std::string_view::npos) {
        return {};
    }
    const auto slash = base_url.find('/', scheme_end + 3);
    if (slash == std::string_view::npos) {
        return {};
    }
    std::string_view path = base_url.substr(slash);
    while (!path.empty() && path.back() == '/') {
        path.remove_suffix(1);
    }
    return std::string(path);
}

ApiResult<std::string> send_request(ApiClient& client, std::string_view method, std::string_view path,
                                    std::string_view body, AuthMode auth_mode, const Secret* credential,
                                    bool force_sign, std::string_view given_language) {
    const std::string language = header_safe(given_language);
    RequestCopy copy = client.with_state([&](const ApiClientState& state) {
        const ApiConfig& config = state.config;
        return RequestCopy{
            .base_url = config.base_url,
            .header = ClientInfoHeader::make(state.install_id, config.platform, config.os_version, config.app_version,
                                             config.app_channel, config.device_name, language, config.dist_area),
            .signature_bound = is_signature_bound(path, state.signature_templates),
        };
    });
    const std::string info = client_info::header_value(copy.header);

    transport::Request request{
        .method = std::string(method),
        .url = copy.base_url + std::string(path),
        .headers =
            {
                {"Accept", "application/json"},
                {"Accept-Language", language},
                {"X-Vokta-Client-Version", copy.header.app_version},
                {"X-Vokta-Client-Info", info},
            },
        .body = std::string(body),
        .body_limit = kMaxApiBody,
    };
    if (!body.empty()) {
        request.headers.push_back({"Content-Type", "application/json"});
    }
    if (auth_mode != AuthMode::None && credential != nullptr) {
        const std::string_view scheme = auth_mode == AuthMode::User ? "Token " : "Anonymous ";
        request.headers.push_back({"Authorization", std::string(scheme) + header_safe(credential->token),
                                   transport::HeaderReach::same_origin});
    }
    if (force_sign || (copy.signature_bound && credential != nullptr)) {
        if (credential == nullptr) {
            return std::unexpected(client_error("missing_signing_secret"));
        }
        const std::string base_url = client.with_state(
            [](const ApiClientState& state) { return state.config.base_url; });
        const std::string canonical_path = base_path(base_url) + std::string(path);
        const std::string timestamp = signing::unix_seconds_text();
        const std::string nonce = signing::make_nonce();
        RequestSignature signature = signing::sign_request(credential->signing_secret, SigningInput{
                                                                                           .method = method,
                                                                                           .path = canonical_path,
                                                                                           .query = {},
                                                                                           .body = body,
                                                                                           .timestamp = timestamp,
                                                                                           .nonce = nonce,
                                                                                           .client_info = info,
                                                                                       });
        constexpr auto kFirst = transport::HeaderReach::first_hop;
        request.headers.push_back({"X-Vokta-Timestamp", std::move(signature.timestamp), kFirst});
        request.headers.push_back({"X-Vokta-Nonce", std::move(signature.nonce), kFirst});
        request.headers.push_back({"X-Vokta-Body-SHA256", std::move(signature.body_sha256), kFirst});
        request.headers.push_back({"X-Vokta-Signature", std::move(signature.signature), kFirst});
    }

    auto outcome = transport::perform(client.agent(), request);
    // The calls of a start without the service fail together: one warning says it is out of
    // reach, the others go to debug until a request is answered again.
    const bool was_unreachable = client.with_state([answered = outcome.has_value()](ApiClientState& state) {
        return std::exchange(state.unreachable, !answered);
    });
    if (!outcome) {
        if (was_unreachable) {
            VOKTA_LOG_DEBUG(kRequestLogTarget, "api request got no answer", {"method", std::string(method)},
                            {"path", std::string(without_query(path))}, {"error", outcome.error()});
        } else {
            VOKTA_LOG_WARN(
                kRequestLogTarget,
                "cloud service unreachable; further requests without an answer are logged at debug until one is answered",
                {"method", std::string(method)}, {"path", std::string(without_query(path))},
                {"error", outcome.error()});
        }
        return std::unexpected(network_error(std::move(outcome.error())));
    }
    if (was_unreachable) VOKTA_LOG_INFO(kRequestLogTarget, "cloud service answers again");
    auto answer = answer_text(*outcome);
    if (answer || !answer.error().status) {
        return answer;
    }
    ApiError& error = answer.error();
    VOKTA_LOG_DEBUG(kRequestLogTarget, "api request refused", {"method", std::string(method)},
                    {"path", std::string(without_query(path))}, {"code", error.code},
                    {"status", static_cast<int>(*error.status)});
    if (error.code == "desktop_session_replaced") {
        VOKTA_LOG_INFO(kRequestLogTarget, "user session replaced on another desktop; forgotten");
        clear_user_session(client);
    }
    return std::unexpected(std::move(error));
}

ApiResult<DownloadedBytes> download_bytes(ApiClient& client, std::string_view url, std::size_t max_bytes) {
    auto failed = [](std::string text) {
        ApiError error = client_error("basemap_download_failed");
        error.message = std::move(text);
        return std::unexpected(std::move(error));
    };
    if (const auto refusal = url_refusal(url)) {
        return failed("download refused: " + std::string(*refusal));
    }
    auto outcome = transport::perform(client.agent(), transport::Request{.method = "GET",
                                                                         .url = std::string(url),
                                                                         .body_limit = max_bytes,
                                                                         .mode = transport::TransferMode::bulk});
    if (!outcome) {
        return failed(std::move(outcome.error()));
    }
    transport::Response& response = *outcome;
    if (response.status >= 400) {
        ApiError error = client_error("basemap_download_failed");
        error.status = static_cast<std::uint16_t>(response.status);
        error.message = shorten_body(response.read_error ? std::string() : body_text(response.body));
        return std::unexpected(std::move(error));
    }
    if (response.read_error) {
        return failed(std::move(*response.read_error));
    }
    return DownloadedBytes{std::move(response.body), std::move(response.content_type)};
}

std::expected<transport::StreamOutcome, std::string> download_streamed(ApiClient& client, std::string_view url,
                                                                       transport::BodyReceiver& receiver,
                                                                       const std::atomic<bool>* cancel) {
    if (const auto refusal = url_refusal(url)) {
        return std::unexpected("download refused: " + std::string(*refusal));
    }
    return transport::perform_streamed(
        client.agent(),
        transport::Request{
            .method = "GET", .url = std::string(url), .mode = transport::TransferMode::bulk, .cancel = cancel},
        receiver);
}

}  // namespace vokta::core::api::client
