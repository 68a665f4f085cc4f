#pragma once
// Who the installation's cloud requests are made for, as the session and sign-in operations
// report it to the web app, and the account records the service sends with it.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "common/json/record.hpp"
#include "core/api/request.hpp"
#include "core/api/secret.hpp"

namespace vokta::core::api {

enum class IdentityType { none, anonymous, user };

struct UserInfo {
    std::int64_t id = 0;
    std::string username;
    std::string email;
    bool has_password = false;
    friend bool operator==(const UserInfo&, const UserInfo&) = default;
};

struct MergeStatus {
    std::string status;
    std::int64_t merged_profiles = 0;
    std::int64_t merged_basemaps = 0;
    std::int64_t merged_mobile_tokens = 0;
    friend bool operator==(const MergeStatus&, const MergeStatus&) = default;
};

struct SessionIdentity {
    IdentityType identity_type = IdentityType::none;
    std::optional<std::string> subject_id{};
    std::optional<UserInfo> user{};
    std::optional<std::string> expires_at{};
    std::optional<MergeStatus> merge_status{};
    friend bool operator==(const SessionIdentity&, const SessionIdentity&) = default;
};

// The authorisation a data request carries: the user's session, else the anonymous one.
struct Credential {
    AuthMode mode = AuthMode::None;
    std::optional<Secret> secret{};
};

}  // namespace vokta::core::api

template <>
struct vokta::json::Enum<vokta::core::api::IdentityType> {
    using E = vokta::core::api::IdentityType;
    static constexpr std::pair<E, std::string_view> variants[] = {
        {E::none, "none"}, {E::anonymous, "anonymous"}, {E::user, "user"}};
};

template <>
struct vokta::json::Record<vokta::core::api::UserInfo> {
    using T = vokta::core::api::UserInfo;
    static constexpr std::string_view name = "UserInfo";
    static constexpr auto fields = std::tuple{
        vokta::json::field("id", &T::id),
        vokta::json::field("username", &T::username).with_default(),
        vokta::json::field("email", &T::email).with_default(),
        vokta::json::field("hasPassword", &T::has_password).with_default(),
    };
};

template <>
struct vokta::json::Record<vokta::core::api::MergeStatus> {
    using T = vokta::core::api::MergeStatus;
    static constexpr std::string_view name = "MergeStatus";
    static constexpr auto fields = std::tuple{
        vokta::json::field("status", &T::status).with_default(),
        vokta::json::field("mergedProfiles", &T::merged_profiles).with_default(),
        vokta::json::field("mergedBasemaps", &T::merged_basemaps).with_default(),
        vokta::json::field("mergedMobileTokens", &T::merged_mobile_tokens).with_default(),
    };
};

template <>
struct vokta::json::Record<vokta::core::api::SessionIdentity> {
    using T = vokta::core::api::SessionIdentity;
    static constexpr std::string_view name = "SessionIdentity";
    static constexpr auto fields = std::tuple{
        vokta::json::field("identityType", &T::identity_type),
        vokta::json::field("subjectId", &T::subject_id),
        vokta::json::field("user", &T::user),
        vokta::json::field("expiresAt", &T::expires_at),
        vokta::json::field("mergeStatus", &T::merge_status),
    };
};
