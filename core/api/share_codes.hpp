#pragma once
// Sharing a cloud profile by code: the owner creates, lists, refreshes and
// revokes codes; whoever has a code redeems it into a profile of their own and
// can list what they redeemed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/json/record.hpp"
#include "core/api/client.hpp"
#include "core/api/error.hpp"
#include "core/api/profile_records.hpp"

namespace vokta::core::api {

// A code as its owner sees it.
struct ShareCode {
    std::string code{};
    std::string code_grouped{};  // the same code in groups, for display
    std::string title{};
    std::optional<std::string> source_profile_id{};
    std::string source_profile_name{};
    std::string status{};  // the service's word, passed through
    std::uint64_t redeem_count = 0;
    std::optional<std::string> created_at{};
    std::optional<std::string> updated_at{};
    friend bool operator==(const ShareCode&, const ShareCode&) = default;
};

// A code the session has redeemed.
struct ShareRedemption {
    std::string code{};
    std::string code_grouped{};
    std::string title{};
    std::string status{};  // "active" while the code can be redeemed again
    std::uint32_t redeem_count = 0;
    std::optional<std::string> last_redeemed_at{};
    friend bool operator==(const ShareRedemption&, const ShareRedemption&) = default;
};

namespace client {

ApiResult<ShareCode> create_share_code(ApiClient& client, std::string_view profile_id, std::string_view language);
ApiResult<std::vector<ShareCode>> list_share_codes(ApiClient& client, std::string_view profile_id,
                                                   std::string_view language);
// The codes of all the session's profiles.
ApiResult<std::vector<ShareCode>> my_share_codes(ApiClient& client, std::string_view language);
ApiResult<std::vector<ShareRedemption>> redeemed_share_codes(ApiClient& client, std::string_view language);
// The profile the service made from the shared one, named `name`.
ApiResult<ProfileDetail> redeem_share_code(ApiClient& client, std::string_view code, std::string_view name,
                                           std::string_view language);
// Any success status; the answer's body is not read.
ApiResult<void> revoke_share_code(ApiClient& client, std::string_view code, std::string_view language);
ApiResult<ShareCode> refresh_share_code(ApiClient& client, std::string_view code, std::string_view language);

}  // namespace client
}  // namespace vokta::core::api

template <>
struct vokta::json::Record<vokta::core::api::ShareCode> {
    using T = vokta::core::api::ShareCode;
    static constexpr std::string_view name = "ShareCode";
    static constexpr auto fields = std::tuple{
        vokta::json::field("code", &T::code),
        vokta::json::field("codeGrouped", &T::code_grouped).with_default(),
        vokta::json::field("title", &T::title).with_default(),
        vokta::json::field("sourceProfileId", &T::source_profile_id),
        vokta::json::field("sourceProfileName", &T::source_profile_name).with_default(),
        vokta::json::field("status", &T::status).with_default(),
        vokta::json::field("redeemCount", &T::redeem_count).with_default(),
        vokta::json::field("createdAt", &T::created_at),
        vokta::json::field("updatedAt", &T::updated_at),
    };
};

template <>
struct vokta::json::Record<vokta::core::api::ShareRedemption> {
    using T = vokta::core::api::ShareRedemption;
    static constexpr std::string_view name = "ShareRedemption";
    static constexpr auto fields = std::tuple{
        vokta::json::field("code", &T::code),
        vokta::json::field("codeGrouped", &T::code_grouped).with_default(),
        vokta::json::field("title", &T::title).with_default(),
        vokta::json::field("status", &T::status).with_default(),
        vokta::json::field("redeemCount", &T::redeem_count).with_default(),
        vokta::json::field("lastRedeemedAt", &T::last_redeemed_at),
    };
};
