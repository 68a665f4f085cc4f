#include "desktop/account/profiles/profile_commands.hpp"

#include "core/api/profiles.hpp"
#include "desktop/account/profiles/profile_args.hpp"
#include "desktop/account/session/cloud_command.hpp"

namespace vokta::profiles {
namespace {

namespace client = core::api::client;
using core::api::ApiClient;
using commands::CommandKind;
using session::cloud_body;

constexpr auto kProfileEntries = commands::sorted_entries({
    {"profile_create", CommandKind::Asynchronous,
     &cloud_body<CreateArgs,
                 [](ApiClient& c, CreateArgs& a) { return client::create_profile(c, a.config, a.language); }>},
    {"profile_delete", CommandKind::Asynchronous,
     &cloud_body<GetArgs,
                 [](ApiClient& c, GetArgs& a) { return client::delete_profile(c, a.profile_id, a.language); }>},
    {"profile_duplicate", CommandKind::Asynchronous,
     &cloud_body<GetArgs,
                 [](ApiClient& c, GetArgs& a) { return client::duplicate_profile(c, a.profile_id, a.language); }>},
    {"profile_get", CommandKind::Asynchronous,
     &cloud_body<GetArgs, [](ApiClient& c, GetArgs& a) { return client::get_profile(c, a.profile_id, a.language); }>},
    {"profile_save", CommandKind::Asynchronous,
     &cloud_body<SaveArgs,
                 [](ApiClient& c, SaveArgs& a) {
                     return client::update_profile(c, a.profile_id, a.base_version, a.config, a.language);
                 }>},
    {"profiles_list", CommandKind::Asynchronous,
     &cloud_body<ListArgs, [](ApiClient& c, ListArgs& a) { return client::list_profiles(c, a.language); }>},
});

}  // namespace

commands::CommandEntries profile_command_entries() { return {commands::Wing::Account, kProfileEntries}; }

}  // namespace vokta::profiles
