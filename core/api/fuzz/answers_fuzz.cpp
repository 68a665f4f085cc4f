// The cloud service's answers under libFuzzer: error envelopes and bare error bodies, paged list
// pages, the start-up record and the profile, template and share-code records, as the client
// reads them from the wire; and the texts placed into paths (a stored rejected-list revision, a
// release tag).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/api/app_update.hpp"
#include "core/api/bootstrap.hpp"
#include "core/api/decode_json.hpp"
#include "core/api/drivers.hpp"
#include "core/api/profile_templates.hpp"
#include "core/api/share_codes.hpp"
#include "core/api/response.hpp"
#include "core/api/transport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vokta::core::api;
    if (size < 2) {
        return 0;
    }
    const auto status = static_cast<std::uint16_t>(400 + (data[0] | (data[1] << 8)) % 200);
    const std::string_view body(reinterpret_cast<const char*>(data + 2), size - 2);

    const ApiError error = client::map_error_response(status, body);
    if (error.code.empty() && body.empty()) {
        __builtin_trap();  // every error has a code
    }
    (void)client::is_session_invalid(error);
    (void)to_json(error);
    if (client::shorten_body(body).size() > 203) {
        __builtin_trap();  // 200 bytes and the ellipsis at most
    }
    (void)client::decode_json<Paginated<vokta::json::Value>>(body);
    (void)client::decode_json<Bootstrap>(body);
    (void)client::decode_json<Paginated<ProfileSummary>>(body);
    (void)client::decode_json<Paginated<ProfileTemplateSummary>>(body);
    (void)client::decode_json<ProfileTemplateDetail>(body);
    (void)client::decode_json<std::vector<ShareCode>>(body);
    (void)client::decode_json<std::vector<ShareRedemption>>(body);
    if (const auto detail = client::decode_json<ProfileDetail>(body)) {
        // What the client writes back of a profile reads back as the same profile.
        const auto again = client::decode_json<ProfileDetail>(vokta::json::encode_text(*detail));
        if (!again || !(*again == *detail)) {
            __builtin_trap();
        }
    }
    (void)transport::without_url_queries(body);
    (void)client::decode_json<AppUpdateInfo>(body);
    (void)client::decode_json<ClientVersionInfo>(body);
    (void)client::decode_json<RejectedDeviceEntryPayload>(body);

    // The revision reaches the query only as 16 hex digits; nothing else of it gets through.
    const std::string rejected = client::rejected_devices_path(body);
    constexpr std::string_view kRejected = "/drivers/rejected-devices";
    const bool plain = rejected == kRejected;
    const bool with_since = rejected.size() == kRejected.size() + 7 + 16 &&
                            rejected.starts_with(std::string(kRejected) + "?since=") &&
                            rejected.find_first_not_of("0123456789abcdefABCDEF", kRejected.size() + 7) ==
                                std::string::npos;
    if (!plain && !with_since) {
        __builtin_trap();
    }
    // A tag never adds a query member, a fragment or a path segment of its own.
    const std::string version = app_update::client_version_path(body);
    if (version.find_first_of("&#/?", sizeof("/client-version?tag=") - 1) != std::string::npos) {
        __builtin_trap();
    }
    return 0;
}
