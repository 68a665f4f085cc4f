#pragma once
// The disk cache of base-map images (thumbnails and originals) under the local data folder, and
// the blocking body of the command that answers an image from it, filling it from the cloud.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "common/json/record.hpp"
#include "core/api/client.hpp"
#include "core/api/error.hpp"
#include "platform/window_shell/shell.hpp"

namespace vokta::basemaps {

struct Thumbnail : json::Unit {};
struct Original : json::Unit {};
using CachedImageVariant = std::variant<Thumbnail, Original>;

// "thumbnail" or "original".
std::string_view variant_name(const CachedImageVariant& variant);

// The most bytes a cached image may have when downloaded.
inline constexpr std::size_t kMaxCachedImageBytes = 32 * 1024 * 1024;

struct CachedImageArgs {
    std::string base_map_id{};
    CachedImageVariant variant{};
    bool force = false;  // skip the cache and fetch again
    std::string language{};
};

struct CachedImage {
    std::string base_map_id{};
    std::optional<std::string> data_url{};
    std::optional<std::string> mime_type{};
    bool cache_hit = false;
};

// <local data>/basemaps, not created; "basemap_cache_failed" when the local data folder is unknown.
core::api::ApiResult<std::filesystem::path> basemap_cache_dir(platform::window_shell::AppHandle& app);

// ASCII letters, digits, "-" and "_" of the id, in order; when that drops anything (or passes
// 200 characters), a mark of the whole id follows, so no two ids share a file (distinct_stem).
std::string sanitize_basemap_id(std::string_view base_map_id);

std::optional<std::filesystem::path> find_cached_basemap(const std::filesystem::path& folder,
                                                         std::string_view base_map_id,
                                                         const CachedImageVariant& variant);

// The file as a cache hit, typed by its bytes alone; its base-map id is left for the caller.
core::api::ApiResult<CachedImage> read_cached_basemap(const std::filesystem::path& path);

core::api::ApiResult<std::filesystem::path> write_cached_basemap(const std::filesystem::path& folder,
                                                                 std::string_view base_map_id,
                                                                 const CachedImageVariant& variant,
                                                                 std::string_view bytes, std::string_view mime);

// The cached thumbnail and original of a deleted base map; never fails.
void remove_cached_basemap_files(const std::filesystem::path& folder, std::string_view base_map_id);

// Serves the cached file unless `force`; otherwise asks the cloud for the variant's address,
// downloads it, stores it and answers the downloaded bytes.
core::api::ApiResult<CachedImage> cached_basemap_image(core::api::ApiClient& client,
                                                       const std::filesystem::path& folder,
                                                       const CachedImageArgs& args);

}  // namespace vokta::basemaps

template <>
struct vokta::json::Tagged<vokta::basemaps::CachedImageVariant> {
    static constexpr std::string_view name = "CachedImageVariant";
    static constexpr std::string_view variants[] = {"thumbnail", "original"};
};

template <>
struct vokta::json::Record<vokta::basemaps::CachedImageArgs> {
    using T = vokta::basemaps::CachedImageArgs;
    static constexpr std::string_view name = "CachedImageArgs";
    static constexpr auto fields = std::tuple{
        vokta::json::field("baseMapId", &T::base_map_id),
        vokta::json::field("variant", &T::variant),
        vokta::json::field("force", &T::force).with_default(),
        vokta::json::field("language", &T::language),
    };
};

template <>
struct vokta::json::Record<vokta::basemaps::CachedImage> {
    using T = vokta::basemaps::CachedImage;
    static constexpr std::string_view name = "CachedImage";
    static constexpr auto fields = std::tuple{
        vokta::json::field("baseMapId", &T::base_map_id),
        vokta::json::field("dataUrl", &T::data_url),
        vokta::json::field("mimeType", &T::mime_type),
        vokta::json::field("cacheHit", &T::cache_hit),
    };
};
