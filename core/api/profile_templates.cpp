#include "core/api/profile_templates.hpp"

#include "core/api/data_request.hpp"
#include "core/api/paged.hpp"

namespace vokta::core::api::client {
namespace {

std::string template_path(std::string_view slug) { return "/profile-templates/" + encode_segment(slug); }

}  // namespace

std::string profile_templates_page_path(const ProfileTemplateFilters& filters, int page) {
    std::string query = "?pageSize=100&page=" + std::to_string(page);
    const std::pair<std::string_view, const std::optional<std::string>*> present[] = {
        {"category", &filters.category},
        {"locale", &filters.locale},
        {"channel", &filters.channel},
        {"q", &filters.q},
    };
    for (const auto& [key, value] : present) {
        if (*value) {
            push_query_param(query, key, **value);
        }
    }
    return "/profile-templates" + query;
}

ApiResult<std::vector<ProfileTemplateSummary>> list_profile_templates(ApiClient& client, std::string_view language,
                                                                      const ProfileTemplateFilters& filters) {
    const Credential credential = current_credential(client);
    return fetch_all_pages<ProfileTemplateSummary>(client, language, credential.mode, secret_of(credential),
                                                   [&filters](int page) {
                                                       return profile_templates_page_path(filters, page);
                                                   });
}

ApiResult<ProfileTemplateDetail> get_profile_template(ApiClient& client, std::string_view slug,
                                                      std::string_view language) {
    return fetch_as_session<ProfileTemplateDetail>(client, "GET", template_path(slug), {}, language);
}

ApiResult<ProfileDetail> import_profile_template(ApiClient& client, std::string_view slug, std::string_view name,
                                                 std::string_view language) {
    return fetch_as_session<ProfileDetail>(client, "POST", template_path(slug) + "/import",
                                           ProfileNameRequest{name}.to_json(), language);
}

}  // namespace vokta::core::api::client
