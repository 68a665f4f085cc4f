#include "core/api/profiles.hpp"

#include <string>

#include "core/api/data_request.hpp"
#include "core/api/paged.hpp"

namespace vokta::core::api::client {
namespace {

std::string profile_path(std::string_view profile_id) { return "/profiles/" + encode_segment(profile_id); }

}  // namespace

ApiResult<std::vector<ProfileSummary>> list_profiles(ApiClient& client, std::string_view language) {
    const Credential credential = current_credential(client);
    return fetch_all_pages<ProfileSummary>(client, language, credential.mode, secret_of(credential), [](int page) {
        return "/profiles?pageSize=100&page=" + std::to_string(page);
    });
}

ApiResult<ProfileDetail> get_profile(ApiClient& client, std::string_view profile_id, std::string_view language) {
    return fetch_as_session<ProfileDetail>(client, "GET", profile_path(profile_id), {}, language);
}

ApiResult<ProfileDetail> create_profile(ApiClient& client, const ProfileConfig& config, std::string_view language) {
    return fetch_as_session<ProfileDetail>(client, "POST", "/profiles", CreateProfileRequest{config}.to_json(),
                                           language);
}

ApiResult<ProfileDetail> update_profile(ApiClient& client, std::string_view profile_id, std::uint32_t base_version,
                                        const ProfileConfig& config, std::string_view language) {
    return fetch_as_session<ProfileDetail>(client, "PUT", profile_path(profile_id),
                                           UpdateProfileRequest{base_version, config}.to_json(), language);
}

ApiResult<ProfileDetail> duplicate_profile(ApiClient& client, std::string_view profile_id, std::string_view language) {
    return fetch_as_session<ProfileDetail>(client, "POST", profile_path(profile_id) + "/duplicate", {}, language);
}

ApiResult<void> delete_profile(ApiClient& client, std::string_view profile_id, std::string_view language) {
    return send_unread(client, "DELETE", profile_path(profile_id), language);
}

}  // namespace vokta::core::api::client
