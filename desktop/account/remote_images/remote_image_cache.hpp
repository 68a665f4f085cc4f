#pragma once
// The disk cache of pictures the cloud's data points to by plain address (template covers and
// assets), named by the web app's own cache keys, and the blocking body of the command that
// answers a picture from it: a copy younger than 400 days is served, an older one or a forced
// refresh is downloaded again, and a failed download falls back to whatever copy there is.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "common/json/record.hpp"
#include "core/api/client.hpp"
#include "core/api/error.hpp"
#include "platform/clock.hpp"
#include "platform/window_shell/shell.hpp"

namespace vokta::remote_images {

inline constexpr std::chrono::seconds kMaxCachedAge{34'560'000};  // 400 days

struct CachedRemoteImageArgs {
    std::string cache_key{};
    std::optional<std::string> url{};
    bool force = false;  // download again even when a fresh copy is cached
};

struct CachedRemoteImage {
    std::string cache_key{};  // as given
    std::optional<std::string> data_url{};
    std::optional<std::string> mime_type{};
    bool cache_hit = false;
};

// <local data>/remote-images, not created; "remote_image_cache_failed" when the local data
// folder is unknown.
core::api::ApiResult<std::filesystem::path> remote_image_cache_dir(platform::window_shell::AppHandle& app);

// ASCII letters, digits, "-", "." and "_" of the key, in order, "image" standing for none; when
// that drops anything or passes 160 characters, a mark of the whole key takes the end of the 160,
// so no two keys share a file (basemaps::distinct_stem).
std::string sanitize_cache_key(std::string_view cache_key);

std::optional<std::filesystem::path> find_cached_remote_image(const std::filesystem::path& folder,
                                                              std::string_view cache_key);

core::api::ApiResult<CachedRemoteImage> read_cached_remote_image(const std::filesystem::path& path,
                                                                 std::string_view cache_key);

core::api::ApiResult<std::filesystem::path> write_cached_remote_image(const std::filesystem::path& folder,
                                                                      std::string_view cache_key,
                                                                      std::string_view bytes, std::string_view mime);

// Whether a copy last written at `written` may still be served at `now`: not from the future
// and at most 400 days old.
bool is_fresh(std::chrono::system_clock::time_point written, std::chrono::system_clock::time_point now);

core::api::ApiResult<CachedRemoteImage> cached_remote_image(core::api::ApiClient& client,
                                                            const std::filesystem::path& folder,
                                                            const CachedRemoteImageArgs& args,
                                                            const platform::WallClock& clock);

}  // namespace vokta::remote_images

template <>
struct vokta::json::Record<vokta::remote_images::CachedRemoteImageArgs> {
    using T = vokta::remote_images::CachedRemoteImageArgs;
    static constexpr std::string_view name = "CachedRemoteImageArgs";
    static constexpr auto fields = std::tuple{
        vokta::json::field("cacheKey", &T::cache_key),
        vokta::json::field("url", &T::url),
        vokta::json::field("force", &T::force).with_default(),
    };
};

template <>
struct vokta::json::Record<vokta::remote_images::CachedRemoteImage> {
    using T = vokta::remote_images::CachedRemoteImage;
    static constexpr std::string_view name = "CachedRemoteImage";
    static constexpr auto fields = std::tuple{
        vokta::json::field("cacheKey", &T::cache_key),
        vokta::json::field("dataUrl", &T::data_url),
        vokta::json::field("mimeType", &T::mime_type),
        vokta::json::field("cacheHit", &T::cache_hit),
    };
};
