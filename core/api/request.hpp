#pragma once
// The one road of every cloud API call, the plain download of an address the service handed
// out, and the encoding of values placed into paths and queries.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/api/client.hpp"
#include "core/api/error.hpp"
#include "core/api/secret.hpp"
#include "core/api/transport.hpp"

namespace vokta::core::api {

enum class AuthMode { None = 0, Anonymous = 1, User = 2 };

struct DownloadedBytes {
    std::string bytes;
    std::optional<std::string> content_type;  // as sent, parameters included
};

// The most bytes of an API answer the client reads.
inline constexpr std::size_t kMaxApiBody = 10 * 1024 * 1024;

namespace client {

// Sends one request to `base_url` + `path` with the API headers, the Authorization of
// `auth_mode` when a credential is given, and a signature when the path is signature-bound (and
// a credential is given) or `force_sign` is set. The body of a final status below 400, or the
// ApiError. Never retries. An error coded "desktop_session_replaced" forgets the user session.
ApiResult<std::string> send_request(ApiClient& client, std::string_view method, std::string_view path,
                                    std::string_view body, AuthMode auth_mode, const Secret* credential,
                                    bool force_sign, std::string_view language);

// A GET of an absolute https URL without any API header, read whole as a bulk transfer (held
// to the stall limit, not the whole-request limit). A body over `max_bytes` fails the download.
ApiResult<DownloadedBytes> download_bytes(ApiClient& client, std::string_view url, std::size_t max_bytes);

// The same GET, its body handed to `receiver` as it arrives instead of kept: for files too large
// to hold. Setting `cancel` ends it within about a second. The failure text when no answer
// arrived, a refused address included.
std::expected<transport::StreamOutcome, std::string> download_streamed(ApiClient& client, std::string_view url,
                                                                       transport::BodyReceiver& receiver,
                                                                       const std::atomic<bool>* cancel = nullptr);

// Letters, digits and "-._~" kept, every other byte as "%XX" in upper case.
std::string encode_component(std::string_view text);

// encode_component for one path segment, and a segment of dots alone ("." or "..") with its dots
// as "%2E", so that no value can climb out of its place in the path.
std::string encode_segment(std::string_view text);

// Appends "&", `key`, "=" and the encoded `value` to a query under construction.
void push_query_param(std::string& query, std::string_view key, std::string_view value);

// Whether `path` (its query ignored) matches one of `templates`, where a segment in braces
// stands for any one segment.
bool is_signature_bound(std::string_view path, std::span<const std::string> templates);

// The path of a base URL after its origin, without trailing "/"; empty when it has none.
std::string base_path(std::string_view base_url);

}  // namespace client
}  // namespace vokta::core::api
