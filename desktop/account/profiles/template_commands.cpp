// The template catalogue: records pass through as the service sent them, in its order.
#include "core/api/profile_templates.hpp"
#include "desktop/account/profiles/profile_args.hpp"
#include "desktop/account/profiles/profile_commands.hpp"
#include "desktop/account/session/cloud_command.hpp"

namespace vokta::profiles {
namespace {

namespace client = core::api::client;
using core::api::ApiClient;
using commands::CommandKind;
using session::cloud_body;

constexpr auto kTemplateEntries = commands::sorted_entries({
    {"profile_template_get", CommandKind::Asynchronous,
     &cloud_body<TemplateGetArgs,
                 [](ApiClient& c, TemplateGetArgs& a) { return client::get_profile_template(c, a.slug, a.language); }>},
    {"profile_template_import", CommandKind::Asynchronous,
     &cloud_body<TemplateImportArgs,
                 [](ApiClient& c, TemplateImportArgs& a) {
                     return client::import_profile_template(c, a.slug, a.name, a.language);
                 }>},
    {"profile_templates_list", CommandKind::Asynchronous,
     &cloud_body<TemplateListArgs,
                 [](ApiClient& c, TemplateListArgs& a) {
                     return client::list_profile_templates(c, a.language, a.filters);
                 }>},
});

}  // namespace

commands::CommandEntries template_command_entries() { return {commands::Wing::Account, kTemplateEntries}; }

}  // namespace vokta::profiles
