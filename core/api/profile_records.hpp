#pragma once
// The cloud client's view of a mapping profile: the list entry, the stored
// profile with its configuration document, and the bodies that carry a profile
// to the service. Only the frame of the document is typed; mappings and every
// member the client does not know pass through as JSON values, so the document
// needs the whole JSON type here.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/json/record.hpp"
#include "common/json/source.hpp"
#include "common/json/value.hpp"

namespace vokta::core::api {

struct Scene {
    std::string id{};
    std::string name{};
    std::vector<std::string> base_map_ids{};
    std::optional<std::string> default_base_map_id{};
    std::vector<json::Value> mappings{};
    std::map<std::string, json::Value> extra{};  // members without a typed key, kept as read
    friend bool operator==(const Scene&, const Scene&) = default;
};

struct ProfileConfig {
    std::string schema_version = "1.0";
    std::optional<std::string> profile_id{};
    std::optional<std::string> min_client_version{};
    std::string name{};
    std::vector<std::string> channels{};
    std::vector<Scene> scenes{};
    std::map<std::string, json::Value> extra{};  // "globalSettings" among them
    friend bool operator==(const ProfileConfig&, const ProfileConfig&) = default;
};

struct ProfileSummary {
    std::string id{};
    std::string name{};
    std::string app_name{};
    std::string package_name{};
    std::vector<std::string> channels{};
    std::string status{};
    std::optional<std::uint32_t> current_version{};
    std::optional<std::string> current_version_id{};
    std::string config_schema_version{};
    std::optional<std::string> min_client_version{};
    std::optional<std::string> created_at{};
    std::optional<std::string> updated_at{};
    friend bool operator==(const ProfileSummary&, const ProfileSummary&) = default;
};

// On the wire the summary's members stand beside "configData" in one object.
struct ProfileDetail : ProfileSummary {
    std::optional<ProfileConfig> config_data{};  // none: the detail carries no configuration
    friend bool operator==(const ProfileDetail&, const ProfileDetail&) = default;
};

// The request bodies borrow from their sources; to_json() writes them
// compactly.
struct CreateProfileRequest {
    const ProfileConfig& config;
    [[nodiscard]] std::string to_json() const;
};

struct UpdateProfileRequest {
    std::uint32_t base_version;
    const ProfileConfig& config;
    [[nodiscard]] std::string to_json() const;
};

struct ProfileNameRequest {
    std::string_view name{};
    [[nodiscard]] std::string to_json() const;
};

namespace detail {

template <class C>
constexpr auto profile_summary_fields() {
    using S = ProfileSummary;
    return std::tuple{
        json::inherited_field<C>("id", &S::id),
        json::inherited_field<C>("name", &S::name).with_default(),
        json::inherited_field<C>("appName", &S::app_name).with_default(),
        json::inherited_field<C>("packageName", &S::package_name).with_default(),
        json::inherited_field<C>("channels", &S::channels).with_default(),
        json::inherited_field<C>("status", &S::status).with_default(),
        json::inherited_field<C>("currentVersion", &S::current_version),
        json::inherited_field<C>("currentVersionId", &S::current_version_id),
        json::inherited_field<C>("configSchemaVersion", &S::config_schema_version).with_default(),
        json::inherited_field<C>("minClientVersion", &S::min_client_version),
        json::inherited_field<C>("createdAt", &S::created_at),
        json::inherited_field<C>("updatedAt", &S::updated_at),
    };
}

}  // namespace detail
}  // namespace vokta::core::api

template <>
struct vokta::json::Record<vokta::core::api::ProfileSummary> {
    static constexpr std::string_view name = "ProfileSummary";
    static constexpr auto fields = vokta::core::api::detail::profile_summary_fields<vokta::core::api::ProfileSummary>();
};

template <>
struct vokta::json::Record<vokta::core::api::ProfileDetail> {
    using T = vokta::core::api::ProfileDetail;
    static constexpr std::string_view name = "ProfileDetail";
    static constexpr auto fields = std::tuple_cat(vokta::core::api::detail::profile_summary_fields<T>(),
                                                  std::tuple{vokta::json::field("configData", &T::config_data)});
};

namespace vokta::json {

template <class T>
struct Codec;

// Read only from objects. The configuration and the scene keep their unknown
// members and write them back after the typed ones, in byte order of their
// keys.
template <>
struct Codec<core::api::ProfileDetail> {
    static Result<core::api::ProfileDetail> decode(const Source& source);
    static Value encode(const core::api::ProfileDetail& detail);
};

template <>
struct Codec<core::api::ProfileConfig> {
    static Result<core::api::ProfileConfig> decode(const Source& source);
    static Value encode(const core::api::ProfileConfig& config);
};

template <>
struct Codec<core::api::Scene> {
    static Result<core::api::Scene> decode(const Source& source);
    static Value encode(const core::api::Scene& scene);
};

}  // namespace vokta::json
