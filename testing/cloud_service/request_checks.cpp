#include "testing/cloud_service/request_checks.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <nlohmann/json.hpp>

#include "common/base64.hpp"
#include "common/hex.hpp"

namespace vokta::testing::cloud {
namespace {

std::vector<std::string_view> split_segments(std::string_view path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    std::vector<std::string_view> out;
    for (;;) {
        const auto slash = path.find('/');
        out.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) return out;
        path.remove_prefix(slash + 1);
    }
}

bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool lower_hex(std::string_view text, std::size_t length) {
    if (text.size() != length) return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// "<ms>-<12 hex>-<12 hex>".
bool nonce_form(std::string_view nonce) {
    const auto first = nonce.find('-');
    if (first == std::string_view::npos) return false;
    const auto rest = nonce.substr(first + 1);
    const auto second = rest.find('-');
    return all_digits(nonce.substr(0, first)) && second == 12 && lower_hex(rest.substr(0, 12), 12) &&
           lower_hex(rest.substr(13), 12);
}

void check_client_info(const SeenRequest& request, std::vector<std::string>& faults) {
    const auto value = request.header("X-Vokta-Client-Info");
    if (!value) return;
    if (value->find_first_of("+/=") != std::string::npos) {
        faults.push_back("client info header is not URL-safe unpadded Base64");
    }
    const auto bytes = common::base64url_decode(*value);
    if (!bytes) {
        faults.push_back("client info header does not decode");
        return;
    }
    const std::string text(bytes->begin(), bytes->end());
    nlohmann::ordered_json info;
    try {
        info = nlohmann::ordered_json::parse(text);
    } catch (const std::exception&) {
        faults.push_back("client info is not JSON");
        return;
    }
    static const std::array<std::string, 9> kKeys = {"install_id",  "client_type", "platform",
                                                     "os_version",  "app_version", "app_channel",
                                                     "device_name", "language",    "dist_area"};
    std::vector<std::string> keys;
    if (info.is_object()) {
        for (const auto& item : info.items()) keys.push_back(item.key());
    }
    if (keys != std::vector<std::string>(kKeys.begin(), kKeys.end())) {
        faults.push_back("client info keys are not the nine in order");
        return;
    }
    if (info["client_type"] != "desktop") faults.push_back("client info client_type");
    if (!info["dist_area"].is_number_integer()) faults.push_back("client info dist_area");
    for (std::size_t i = 0; i + 1 < kKeys.size(); ++i) {
        if (!info[kKeys[i]].is_string()) faults.push_back("client info " + kKeys[i]);
    }
    if (info["language"].is_string() &&
        info["language"].get<std::string>() != request.header("Accept-Language").value_or("")) {
        faults.push_back("client info language differs from Accept-Language");
    }
    if (info["app_version"].is_string() &&
        info["app_version"].get<std::string>() != request.header("X-Vokta-Client-Version").value_or("")) {
        faults.push_back("client info app_version differs from X-Vokta-Client-Version");
    }
    if (info.dump() != text) faults.push_back("client info JSON is not compact");
}

void check_signature(const SeenRequest& request, const CheckContext& context, const std::optional<std::string>& token,
                     std::vector<std::string>& faults) {
    const auto timestamp = request.header("X-Vokta-Timestamp").value_or("");
    const auto nonce = request.header("X-Vokta-Nonce").value_or("");
    const auto body_hash = request.header("X-Vokta-Body-SHA256").value_or("");
    const auto signature = request.header("X-Vokta-Signature").value_or("");
    if (!all_digits(timestamp)) faults.push_back("timestamp is not decimal seconds");
    if (!nonce_form(nonce)) faults.push_back("nonce form: " + nonce);
    if (body_hash != sha256_hex(request.body)) faults.push_back("body hash does not match");
    if (!lower_hex(signature, 64)) faults.push_back("signature is not 64 lower-case hex digits");
    const auto secret = token ? context.secret_for(*token) : std::nullopt;
    if (!secret) {
        return;  // a session the service does not know is refused, not checked
    }
    const std::string canonical = request.method + "\n" + request.target + "\n\n" + sha256_hex(request.body) + "\n" +
                                  timestamp + "\n" + nonce + "\n" +
                                  sha256_hex(request.header("X-Vokta-Client-Info").value_or(""));
    if (signature != hmac_sha256_hex(*secret, canonical)) {
        faults.push_back("signature does not verify for " + request.method + " " + request.path);
    }
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return common::hex_encode(std::span<const std::uint8_t>(digest.data(), length));
}

std::string hmac_sha256_hex(std::string_view key, std::string_view message) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
    unsigned int length = 0;
    static constexpr unsigned char kEmpty = 0;
    HMAC(EVP_sha256(), key.empty() ? &kEmpty : reinterpret_cast<const unsigned char*>(key.data()),
         static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()), message.size(),
         mac.data(), &length);
    return common::hex_encode(std::span<const std::uint8_t>(mac.data(), length));
}

std::vector<std::string> default_signed_templates() {
    return {"/profiles/{profileId}/runtime-token",
            "/profiles/{profileId}/runtime-config",
            "/profiles/{profileId}/runtime-package",
            "/basemaps/upload-sessions",
            "/basemaps/{baseMapId}/download-url",
            "/basemaps/{baseMapId}/thumbnail-url",
            "/driver-packages/lookup",
            "/sharing/import",
            "/feedback/logs/upload-sessions",
            "/feedback/logs"};
}

bool matches_template(std::string_view path, const std::vector<std::string>& templates) {
    const auto wanted = split_segments(path);
    for (const std::string& candidate : templates) {
        const auto pattern = split_segments(candidate);
        if (pattern.size() != wanted.size()) continue;
        bool match = true;
        for (std::size_t i = 0; i < pattern.size() && match; ++i) {
            const bool placeholder = !pattern[i].empty() && pattern[i].front() == '{' && pattern[i].back() == '}';
            match = placeholder || pattern[i] == wanted[i];
        }
        if (match) return true;
    }
    return false;
}

std::optional<std::string> bearer_token(std::string_view authorization) {
    for (const std::string_view scheme : {std::string_view("Anonymous "), std::string_view("Token ")}) {
        if (authorization.starts_with(scheme) && authorization.size() > scheme.size()) {
            return std::string(authorization.substr(scheme.size()));
        }
    }
    return std::nullopt;
}

std::vector<std::string> check_request(const SeenRequest& request, const CheckContext& context) {
    std::vector<std::string> faults;
    const std::string where = request.method + " " + request.path + ": ";
    auto fault = [&](std::string text) { faults.push_back(where + std::move(text)); };

    // Only API requests are held to the API's rules; downloads go elsewhere.
    if (!request.target.starts_with(context.base_path + "/")) return faults;
    for (const std::string_view name : {"Host", "User-Agent"}) {
        if (!request.header(name)) fault("no " + std::string(name));
    }
    if (!request.header("User-Agent").value_or("").starts_with("Vokta/")) fault("user agent");
    if (request.header("Accept-Encoding") != "gzip") fault("accept-encoding is not gzip");

    const auto authorization = request.header("Authorization");
    const bool has_body = !request.body.empty();
    std::vector<std::string> expected = {"Accept", "Accept-Language", "X-Vokta-Client-Version", "X-Vokta-Client-Info"};
    if (has_body) expected.push_back("Content-Type");
    if (authorization) expected.push_back("Authorization");
    if (request.is_signed()) {
        for (const char* name : {"X-Vokta-Timestamp", "X-Vokta-Nonce", "X-Vokta-Body-SHA256", "X-Vokta-Signature"}) {
            expected.push_back(name);
        }
    }
    // The rejected-device list is fetched plainly, whoever is signed in.
    if (request.path == "/drivers/rejected-devices") expected = {"Accept"};
    if (request.api_header_names() != expected) {
        std::string seen;
        for (const auto& name : request.api_header_names()) seen += name + ",";
        fault("header set or order: " + seen);
    }
    if (request.header("Accept") != "application/json") fault("accept");
    if (has_body && request.header("Content-Type") != "application/json") fault("content type");

    std::optional<std::string> token;
    if (authorization) {
        token = bearer_token(*authorization);
        if (!token) fault("authorization form: neither \"Anonymous \" nor \"Token \"");
    }
    // Signed exactly when a session goes to a signature-bound path, or when an anonymous session
    // is refreshed (the client forces that one).
    const bool refresh = request.path == "/auth/anonymous" && authorization && authorization->starts_with("Anonymous ");
    const bool must_sign = authorization && (refresh || matches_template(request.path, context.signed_templates));
    if (must_sign && !request.is_signed()) fault("not signed");
    if (!must_sign && request.is_signed()) fault("signed though it need not be");
    if (request.is_signed()) {
        for (auto& text : [&] {
                 std::vector<std::string> inner;
                 check_signature(request, context, token, inner);
                 return inner;
             }()) {
            fault(std::move(text));
        }
    }
    std::vector<std::string> info_faults;
    check_client_info(request, info_faults);
    for (auto& text : info_faults) fault(std::move(text));
    return faults;
}

}  // namespace vokta::testing::cloud
