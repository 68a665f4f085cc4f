#include "desktop/account/remote_images/remote_image_cache.hpp"

#include <system_error>

#include "core/api/request.hpp"
#include "desktop/account/basemaps/basemap_cache.hpp"
#include "desktop/account/basemaps/image_files.hpp"

namespace vokta::remote_images {
namespace {

namespace api = core::api;

constexpr std::size_t kMaxKeptCharacters = 160;

api::ApiError cache_failed(std::string text) {
    api::ApiError error = api::client_error("remote_image_cache_failed");
    error.message = std::move(text);
    return error;
}

// The file's last-write time on the system clock; none when its metadata cannot be read.
std::optional<std::chrono::system_clock::time_point> written_at(const std::filesystem::path& path) {
    std::error_code error;
    const auto time = std::filesystem::last_write_time(path, error);
    if (error) return std::nullopt;
    return std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(time));
}

}  // namespace

api::ApiResult<std::filesystem::path> remote_image_cache_dir(platform::window_shell::AppHandle& app) {
    return basemaps::cache_folder(app, "remote-images", "remote_image_cache_failed");
}

std::string sanitize_cache_key(std::string_view cache_key) {
    std::string kept;
    for (const char c : cache_key) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_';
        if (plain) kept += c;
    }
    return basemaps::distinct_stem(kept.empty() ? std::string_view("image") : std::string_view(kept), cache_key,
                                   kMaxKeptCharacters);
}

std::optional<std::filesystem::path> find_cached_remote_image(const std::filesystem::path& folder,
                                                              std::string_view cache_key) {
    return basemaps::find_stem_file(folder, sanitize_cache_key(cache_key));
}

api::ApiResult<CachedRemoteImage> read_cached_remote_image(const std::filesystem::path& path,
                                                           std::string_view cache_key) {
    auto image = basemaps::read_image_file(path);
    if (!image) return std::unexpected(cache_failed(std::move(image.error())));
    return CachedRemoteImage{.cache_key = std::string(cache_key),
                             .data_url = std::move(image->data_url),
                             .mime_type = std::move(image->mime),
                             .cache_hit = true};
}

api::ApiResult<std::filesystem::path> write_cached_remote_image(const std::filesystem::path& folder,
                                                                std::string_view cache_key, std::string_view bytes,
                                                                std::string_view mime) {
    auto written = basemaps::write_stem_file(folder, sanitize_cache_key(cache_key), bytes, mime);
    if (!written) return std::unexpected(cache_failed(std::move(written.error())));
    return std::move(*written);
}

bool is_fresh(std::chrono::system_clock::time_point written, std::chrono::system_clock::time_point now) {
    return written <= now && now - written <= kMaxCachedAge;
}

api::ApiResult<CachedRemoteImage> cached_remote_image(api::ApiClient& client, const std::filesystem::path& folder,
                                                      const CachedRemoteImageArgs& args,
                                                      const platform::WallClock& clock) {
    const auto cached = find_cached_remote_image(folder, args.cache_key);
    if (cached && !args.force) {
        const auto written = written_at(*cached);
        if ((written && is_fresh(*written, clock.now())) || !args.url) {
            return read_cached_remote_image(*cached, args.cache_key);
        }
    }
    if (!args.url) {
        return CachedRemoteImage{.cache_key = args.cache_key};
    }
    auto file = api::client::download_bytes(client, *args.url, basemaps::kMaxCachedImageBytes);
    if (!file) {
        if (cached) return read_cached_remote_image(*cached, args.cache_key);
        return std::unexpected(std::move(file.error()));
    }
    const std::string_view mime = basemaps::image_mime(file->bytes, file->content_type);
    if (auto written = write_cached_remote_image(folder, args.cache_key, file->bytes, mime); !written) {
        return std::unexpected(std::move(written.error()));
    }
    return CachedRemoteImage{.cache_key = args.cache_key,
                             .data_url = basemaps::image_data_url(mime, file->bytes),
                             .mime_type = std::string(mime),
                             .cache_hit = false};
}

}  // namespace vokta::remote_images
