#pragma once
// The web app's base-map commands: the list, the upload of a Base64 image, the two presigned
// links, the delete (which also drops the base map's cached images) and the cached image.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "common/json/record.hpp"
#include "desktop/base/commands/dispatcher.hpp"

namespace vokta::basemaps {

commands::CommandEntries basemap_command_entries();

struct ListArgs {
    bool inbox = false;
    std::optional<std::string> source{};
    std::string language{};
};

struct UploadArgs {
    std::string data_base64{};
    std::string filename{};
    std::string source{};
    std::string language{};
};

struct UrlArgs {
    std::string base_map_id{};
    std::string language{};
};

struct DeleteArgs {
    std::string base_map_id{};
    bool confirm = false;
    std::string language{};
};

// A presigned link as the web app reads it: the thumbnail's state only when the cloud sent it.
struct PresignedLink {
    std::string base_map_id{};
    std::optional<std::string> url{};
    std::uint64_t expires_in_seconds = 0;
    std::optional<std::string> thumbnail_status{};
    std::optional<std::string> thumbnail_error{};
};

}  // namespace vokta::basemaps

template <>
struct vokta::json::Record<vokta::basemaps::ListArgs> {
    using T = vokta::basemaps::ListArgs;
    static constexpr std::string_view name = "ListArgs";
    static constexpr auto fields = std::tuple{
        vokta::json::field("inbox", &T::inbox).with_default(),
        vokta::json::field("source", &T::source),
        vokta::json::field("language", &T::language),
    };
};

template <>
struct vokta::json::Record<vokta::basemaps::UploadArgs> {
    using T = vokta::basemaps::UploadArgs;
    static constexpr std::string_view name = "UploadArgs";
    static constexpr auto fields = std::tuple{
        vokta::json::field("dataBase64", &T::data_base64),
        vokta::json::field("filename", &T::filename),
        vokta::json::field("source", &T::source),
        vokta::json::field("language", &T::language),
    };
};

template <>
struct vokta::json::Record<vokta::basemaps::UrlArgs> {
    using T = vokta::basemaps::UrlArgs;
    static constexpr std::string_view name = "UrlArgs";
    static constexpr auto fields = std::tuple{
        vokta::json::field("baseMapId", &T::base_map_id),
        vokta::json::field("language", &T::language),
    };
};

template <>
struct vokta::json::Record<vokta::basemaps::DeleteArgs> {
    using T = vokta::basemaps::DeleteArgs;
    static constexpr std::string_view name = "DeleteArgs";
    static constexpr auto fields = std::tuple{
        vokta::json::field("baseMapId", &T::base_map_id),
        vokta::json::field("confirm", &T::confirm).with_default(),
        vokta::json::field("language", &T::language),
    };
};

template <>
struct vokta::json::Record<vokta::basemaps::PresignedLink> {
    using T = vokta::basemaps::PresignedLink;
    static constexpr std::string_view name = "PresignedUrl";
    static constexpr auto fields = std::tuple{
        vokta::json::field("baseMapId", &T::base_map_id),
        vokta::json::field("url", &T::url),
        vokta::json::field("expiresInSeconds", &T::expires_in_seconds),
        vokta::json::field("thumbnailStatus", &T::thumbnail_status).skip_if_none(),
        vokta::json::field("thumbnailError", &T::thumbnail_error).skip_if_none(),
    };
};
