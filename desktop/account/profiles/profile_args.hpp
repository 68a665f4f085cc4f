#pragma once
// The argument records of the profile, template and share-code commands. A profile document in
// `config` is decoded by its own codec, so that it keeps every member it does not name.
#include <cstdint>
#include <string>
#include <tuple>

#include "common/json/record.hpp"
#include "core/api/profile_records.hpp"
#include "core/api/profile_templates.hpp"

namespace vokta::profiles {

struct ListArgs {
    std::string language;
};

struct GetArgs {
    std::string profile_id;
    std::string language;
};

struct CreateArgs {
    core::api::ProfileConfig config;
    std::string language;
};

struct SaveArgs {
    std::string profile_id;
    std::uint32_t base_version = 0;  // the version the caller edited; the service refuses a stale one
    core::api::ProfileConfig config;
    std::string language;
};

struct TemplateListArgs {
    std::string language;
    core::api::ProfileTemplateFilters filters{};  // absent: no filter; null is refused
};

struct TemplateGetArgs {
    std::string slug;
    std::string language;
};

struct TemplateImportArgs {
    std::string slug;
    std::string name;  // of the new profile; may be empty
    std::string language;
};

struct ShareCodeArgs {
    std::string code;
    std::string language;
};

struct ShareCodeRedeemArgs {
    std::string code;
    std::string name;  // of the new profile; may be empty
    std::string language;
};

}  // namespace vokta::profiles

template <>
struct vokta::json::Record<vokta::profiles::ListArgs> {
    using T = vokta::profiles::ListArgs;
    static constexpr std::string_view name = "ListArgs";
    static constexpr auto fields = std::tuple{field("language", &T::language)};
};

template <>
struct vokta::json::Record<vokta::profiles::GetArgs> {
    using T = vokta::profiles::GetArgs;
    static constexpr std::string_view name = "GetArgs";
    static constexpr auto fields = std::tuple{field("profileId", &T::profile_id), field("language", &T::language)};
};

template <>
struct vokta::json::Record<vokta::profiles::CreateArgs> {
    using T = vokta::profiles::CreateArgs;
    static constexpr std::string_view name = "CreateArgs";
    static constexpr auto fields = std::tuple{field("config", &T::config), field("language", &T::language)};
};

template <>
struct vokta::json::Record<vokta::profiles::SaveArgs> {
    using T = vokta::profiles::SaveArgs;
    static constexpr std::string_view name = "SaveArgs";
    static constexpr auto fields = std::tuple{field("profileId", &T::profile_id),
                                              field("baseVersion", &T::base_version), field("config", &T::config),
                                              field("language", &T::language)};
};

template <>
struct vokta::json::Record<vokta::profiles::TemplateListArgs> {
    using T = vokta::profiles::TemplateListArgs;
    static constexpr std::string_view name = "TemplateListArgs";
    static constexpr auto fields = std::tuple{field("language", &T::language),
                                              field("filters", &T::filters).with_default()};
};

template <>
struct vokta::json::Record<vokta::profiles::TemplateGetArgs> {
    using T = vokta::profiles::TemplateGetArgs;
    static constexpr std::string_view name = "TemplateGetArgs";
    static constexpr auto fields = std::tuple{field("slug", &T::slug), field("language", &T::language)};
};

template <>
struct vokta::json::Record<vokta::profiles::TemplateImportArgs> {
    using T = vokta::profiles::TemplateImportArgs;
    static constexpr std::string_view name = "TemplateImportArgs";
    static constexpr auto fields = std::tuple{field("slug", &T::slug), field("name", &T::name),
                                              field("language", &T::language)};
};

template <>
struct vokta::json::Record<vokta::profiles::ShareCodeArgs> {
    using T = vokta::profiles::ShareCodeArgs;
    static constexpr std::string_view name = "ShareCodeArgs";
    static constexpr auto fields = std::tuple{field("code", &T::code), field("language", &T::language)};
};

template <>
struct vokta::json::Record<vokta::profiles::ShareCodeRedeemArgs> {
    using T = vokta::profiles::ShareCodeRedeemArgs;
    static constexpr std::string_view name = "ShareCodeRedeemArgs";
    static constexpr auto fields = std::tuple{field("code", &T::code), field("name", &T::name),
                                              field("language", &T::language)};
};
