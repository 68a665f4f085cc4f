#include "desktop/account/basemaps/basemap_cache.hpp"

#include "core/api/request.hpp"
#include "core/basemaps/endpoints.hpp"
#include "desktop/account/basemaps/image_files.hpp"

namespace vokta::basemaps {
namespace {

namespace api = core::api;

// Room for the variant's suffix within the 255 bytes of a file name.
constexpr std::size_t kMaxStemCharacters = 200;

api::ApiError cache_failed(std::string text) {
    api::ApiError error = api::client_error("basemap_cache_failed");
    error.message = std::move(text);
    return error;
}

std::string stem_of(std::string_view base_map_id, const CachedImageVariant& variant) {
    return sanitize_basemap_id(base_map_id) + "-" + std::string(variant_name(variant));
}

}  // namespace

std::string_view variant_name(const CachedImageVariant& variant) {
    return std::holds_alternative<Original>(variant) ? "original" : "thumbnail";
}

api::ApiResult<std::filesystem::path> basemap_cache_dir(platform::window_shell::AppHandle& app) {
    return cache_folder(app, "basemaps", "basemap_cache_failed");
}

std::string sanitize_basemap_id(std::string_view base_map_id) {
    std::string kept;
    for (const char c : base_map_id) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_';
        if (plain) kept += c;
    }
    return distinct_stem(kept, base_map_id, kMaxStemCharacters);
}

std::optional<std::filesystem::path> find_cached_basemap(const std::filesystem::path& folder,
                                                         std::string_view base_map_id,
                                                         const CachedImageVariant& variant) {
    return find_stem_file(folder, stem_of(base_map_id, variant));
}

api::ApiResult<CachedImage> read_cached_basemap(const std::filesystem::path& path) {
    auto image = read_image_file(path);
    if (!image) return std::unexpected(cache_failed(std::move(image.error())));
    return CachedImage{.data_url = std::move(image->data_url), .mime_type = std::move(image->mime), .cache_hit = true};
}

api::ApiResult<std::filesystem::path> write_cached_basemap(const std::filesystem::path& folder,
                                                           std::string_view base_map_id,
                                                           const CachedImageVariant& variant, std::string_view bytes,
                                                           std::string_view mime) {
    auto written = write_stem_file(folder, stem_of(base_map_id, variant), bytes, mime);
    if (!written) return std::unexpected(cache_failed(std::move(written.error())));
    return std::move(*written);
}

void remove_cached_basemap_files(const std::filesystem::path& folder, std::string_view base_map_id) {
    for (const CachedImageVariant variant : {CachedImageVariant(Thumbnail{}), CachedImageVariant(Original{})}) {
        remove_stem_files(folder, stem_of(base_map_id, variant));
    }
}

api::ApiResult<CachedImage> cached_basemap_image(api::ApiClient& client, const std::filesystem::path& folder,
                                                 const CachedImageArgs& args) {
    if (!args.force) {
        if (const auto path = find_cached_basemap(folder, args.base_map_id, args.variant)) {
            auto hit = read_cached_basemap(*path);
            if (hit) hit->base_map_id = args.base_map_id;
            return hit;
        }
    }
    const bool original = std::holds_alternative<Original>(args.variant);
    auto address = original ? core::basemaps::basemap_download_url(client, args.language, args.base_map_id)
                            : core::basemaps::basemap_thumbnail_url(client, args.language, args.base_map_id);
    if (!address) return std::unexpected(std::move(address.error()));
    if (address->url.empty()) {
        return CachedImage{.base_map_id = args.base_map_id};
    }
    auto file = api::client::download_bytes(client, address->url, kMaxCachedImageBytes);
    if (!file) return std::unexpected(std::move(file.error()));
    const std::string_view mime = image_mime(file->bytes, file->content_type);
    if (auto written = write_cached_basemap(folder, args.base_map_id, args.variant, file->bytes, mime); !written) {
        return std::unexpected(std::move(written.error()));
    }
    return CachedImage{.base_map_id = args.base_map_id,
                       .data_url = image_data_url(mime, file->bytes),
                       .mime_type = std::string(mime),
                       .cache_hit = false};
}

}  // namespace vokta::basemaps
