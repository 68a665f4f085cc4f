#pragma once
// The service's catalogue of ready-made profiles: the whole list (optionally
// filtered), one template in full, and the import that makes a cloud profile of
// a template.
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

// Absent filters are not sent; a present one is sent even when empty.
struct ProfileTemplateFilters {
    std::optional<std::string> category{};
    std::optional<std::string> locale{};
    std::optional<std::string> channel{};
    std::optional<std::string> q{};
};

struct ProfileTemplateSummary {
    std::string slug{};
    std::string title{};
    std::string subtitle{};
    std::string category{};
    std::string locale{};
    std::vector<std::string> tags{};
    std::vector<std::string> channels{};
    std::optional<std::string> min_client_version{};
    bool requires_vip = false;
    std::optional<std::string> cover_thumbnail_url{};
    std::uint32_t asset_count = 0;
    std::int32_t sort_order = 0;  // the service's; the list keeps the order it was sent in
    std::optional<std::string> updated_at{};
    friend bool operator==(const ProfileTemplateSummary&, const ProfileTemplateSummary&) = default;
};

struct ProfileTemplateAsset {
    std::string asset_key{};
    std::string content_type{};
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::optional<std::string> thumbnail_url{};
    std::optional<std::string> original_url{};
    friend bool operator==(const ProfileTemplateAsset&, const ProfileTemplateAsset&) = default;
};

// On the wire the summary's members stand beside the detail's own in one
// object.
struct ProfileTemplateDetail : ProfileTemplateSummary {
    std::string description{};
    std::string config_schema_version{};
    std::optional<ProfileConfig> preview_config_data{};
    std::vector<ProfileTemplateAsset> assets{};
    friend bool operator==(const ProfileTemplateDetail&, const ProfileTemplateDetail&) = default;
};

namespace client {

ApiResult<std::vector<ProfileTemplateSummary>> list_profile_templates(ApiClient& client, std::string_view language,
                                                                      const ProfileTemplateFilters& filters);
ApiResult<ProfileTemplateDetail> get_profile_template(ApiClient& client, std::string_view slug,
                                                      std::string_view language);
// The cloud profile the service made of the template, named `name`.
ApiResult<ProfileDetail> import_profile_template(ApiClient& client, std::string_view slug, std::string_view name,
                                                 std::string_view language);

// The path of page `page` of the catalogue under `filters`.
std::string profile_templates_page_path(const ProfileTemplateFilters& filters, int page);

}  // namespace client

namespace detail {

template <class C>
constexpr auto template_summary_fields() {
    using S = ProfileTemplateSummary;
    return std::tuple{
        json::inherited_field<C>("slug", &S::slug),
        json::inherited_field<C>("title", &S::title).with_default(),
        json::inherited_field<C>("subtitle", &S::subtitle).with_default(),
        json::inherited_field<C>("category", &S::category).with_default(),
        json::inherited_field<C>("locale", &S::locale).with_default(),
        json::inherited_field<C>("tags", &S::tags).with_default(),
        json::inherited_field<C>("channels", &S::channels).with_default(),
        json::inherited_field<C>("minClientVersion", &S::min_client_version),
        json::inherited_field<C>("requiresVip", &S::requires_vip).with_default(),
        json::inherited_field<C>("coverThumbnailUrl", &S::cover_thumbnail_url),
        json::inherited_field<C>("assetCount", &S::asset_count).with_default(),
        json::inherited_field<C>("sortOrder", &S::sort_order).with_default(),
        json::inherited_field<C>("updatedAt", &S::updated_at),
    };
}

}  // namespace detail
}  // namespace vokta::core::api

template <>
struct vokta::json::Record<vokta::core::api::ProfileTemplateFilters> {
    using T = vokta::core::api::ProfileTemplateFilters;
    static constexpr std::string_view name = "ProfileTemplateFilters";
    static constexpr auto fields = std::tuple{
        vokta::json::field("category", &T::category),
        vokta::json::field("locale", &T::locale),
        vokta::json::field("channel", &T::channel),
        vokta::json::field("q", &T::q),
    };
};

template <>
struct vokta::json::Record<vokta::core::api::ProfileTemplateSummary> {
    static constexpr std::string_view name = "ProfileTemplateSummary";
    static constexpr auto fields =
        vokta::core::api::detail::template_summary_fields<vokta::core::api::ProfileTemplateSummary>();
};

template <>
struct vokta::json::Record<vokta::core::api::ProfileTemplateAsset> {
    using T = vokta::core::api::ProfileTemplateAsset;
    static constexpr std::string_view name = "ProfileTemplateAsset";
    static constexpr auto fields = std::tuple{
        vokta::json::field("assetKey", &T::asset_key),
        vokta::json::field("contentType", &T::content_type).with_default(),
        vokta::json::field("width", &T::width).with_default(),
        vokta::json::field("height", &T::height).with_default(),
        vokta::json::field("thumbnailUrl", &T::thumbnail_url),
        vokta::json::field("originalUrl", &T::original_url),
    };
};

template <>
struct vokta::json::Record<vokta::core::api::ProfileTemplateDetail> {
    using T = vokta::core::api::ProfileTemplateDetail;
    static constexpr std::string_view name = "ProfileTemplateDetail";
    static constexpr auto fields = std::tuple_cat(
        vokta::core::api::detail::template_summary_fields<T>(),
        std::tuple{
            vokta::json::field("description", &T::description).with_default(),
            vokta::json::field("configSchemaVersion", &T::config_schema_version).with_default(),
            vokta::json::field("previewConfigData", &T::preview_config_data),
            vokta::json::field("assets", &T::assets).with_default(),
        });
};
