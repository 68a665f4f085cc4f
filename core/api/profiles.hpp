#pragma once
// The user's cloud profiles: list, read, create, save a new version, duplicate
// and delete. Each call goes to the service under the session's credential of
// that moment; nothing is cached.
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/api/client.hpp"
#include "core/api/error.hpp"
#include "core/api/profile_records.hpp"

namespace vokta::core::api::client {

// Every page, in the order received, all under the credential taken before the
// first.
ApiResult<std::vector<ProfileSummary>> list_profiles(ApiClient& client, std::string_view language);
ApiResult<ProfileDetail> get_profile(ApiClient& client, std::string_view profile_id, std::string_view language);
ApiResult<ProfileDetail> create_profile(ApiClient& client, const ProfileConfig& config, std::string_view language);
// `base_version` goes to the service as given; a stale one is the service's to
// refuse.
ApiResult<ProfileDetail> update_profile(ApiClient& client, std::string_view profile_id, std::uint32_t base_version,
                                        const ProfileConfig& config, std::string_view language);
ApiResult<ProfileDetail> duplicate_profile(ApiClient& client, std::string_view profile_id, std::string_view language);
// Any success status; the answer's body is not read.
ApiResult<void> delete_profile(ApiClient& client, std::string_view profile_id, std::string_view language);

}  // namespace vokta::core::api::client
