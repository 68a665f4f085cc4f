// Share codes: each code is sent exactly as the web app gave it, in its one path segment.
#include "core/api/share_codes.hpp"
#include "desktop/account/profiles/profile_args.hpp"
#include "desktop/account/profiles/profile_commands.hpp"
#include "desktop/account/session/cloud_command.hpp"

namespace vokta::profiles {
namespace {

namespace client = core::api::client;
using core::api::ApiClient;
using commands::CommandKind;
using session::cloud_body;

constexpr auto kShareCodeEntries = commands::sorted_entries({
    {"profile_share_code_create", CommandKind::Asynchronous,
     &cloud_body<GetArgs,
                 [](ApiClient& c, GetArgs& a) { return client::create_share_code(c, a.profile_id, a.language); }>},
    {"profile_share_code_redeem", CommandKind::Asynchronous,
     &cloud_body<ShareCodeRedeemArgs,
                 [](ApiClient& c, ShareCodeRedeemArgs& a) {
                     return client::redeem_share_code(c, a.code, a.name, a.language);
                 }>},
    {"profile_share_code_refresh", CommandKind::Asynchronous,
     &cloud_body<ShareCodeArgs,
                 [](ApiClient& c, ShareCodeArgs& a) { return client::refresh_share_code(c, a.code, a.language); }>},
    {"profile_share_code_revoke", CommandKind::Asynchronous,
     &cloud_body<ShareCodeArgs,
                 [](ApiClient& c, ShareCodeArgs& a) { return client::revoke_share_code(c, a.code, a.language); }>},
    {"profile_share_codes_list", CommandKind::Asynchronous,
     &cloud_body<GetArgs,
                 [](ApiClient& c, GetArgs& a) { return client::list_share_codes(c, a.profile_id, a.language); }>},
    {"profile_share_codes_mine", CommandKind::Asynchronous,
     &cloud_body<ListArgs, [](ApiClient& c, ListArgs& a) { return client::my_share_codes(c, a.language); }>},
    {"profile_share_codes_redeemed", CommandKind::Asynchronous,
     &cloud_body<ListArgs, [](ApiClient& c, ListArgs& a) { return client::redeemed_share_codes(c, a.language); }>},
});

}  // namespace

commands::CommandEntries share_code_command_entries() { return {commands::Wing::Account, kShareCodeEntries}; }

}  // namespace vokta::profiles
