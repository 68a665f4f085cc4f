#pragma once
// The service's base-map records (the game screenshots mapping keys are placed on) as the
// client reads them, and the label saying where an uploaded image came from.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "common/json/record.hpp"
#include "core/api/upload_descriptor.hpp"

namespace vokta::core::basemaps {

struct BaseMap {
    std::string id;
    std::string source;
    std::string original_filename;
    std::string content_type;
    std::uint64_t size_bytes = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string sha256;
    std::string status;
    std::string thumbnail_status;
    std::optional<std::string> thumbnail_url;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
};

// A base map with the address of its image, as an upload's completion answers.
struct BaseMapDetail : BaseMap {
    std::optional<std::string> download_url;
};

struct PresignedUrl {
    std::string url;
    std::optional<std::string> base_map_id;
    std::uint64_t expires_in_seconds = 0;
    std::optional<std::string> thumbnail_status;
    std::optional<std::string> thumbnail_error;
};

struct DeleteResult {
    bool deleted = false;
    std::uint32_t reference_count = 0;
};

// Where and how the bytes of an upload go; the headers ordered by name, byte by byte.
// Where the image's bytes go: the API client's presigned-upload descriptor.
using UploadDescriptor = api::UploadDescriptor;

struct UploadSession {
    std::string upload_session_id;
    UploadDescriptor upload;
};

enum class BaseMapSource { inbox, mobile_app, mobile_qr, desktop_drag, desktop_file, guide_generated };

std::string_view label(BaseMapSource source);
// Exact and case-sensitive; any other text reads as desktop_file.
BaseMapSource read_source(std::string_view text);

namespace detail {

// The members a base map and its detail share, in the service's order.
template <class T>
constexpr auto basemap_fields() {
    using vokta::json::field;
    return std::tuple{
        field("id", &T::id),
        field("source", &T::source).with_default(),
        field("originalFilename", &T::original_filename).with_default(),
        field("contentType", &T::content_type).with_default(),
        field("sizeBytes", &T::size_bytes).with_default(),
        field("width", &T::width).with_default(),
        field("height", &T::height).with_default(),
        field("sha256", &T::sha256).with_default(),
        field("status", &T::status).with_default(),
        field("thumbnailStatus", &T::thumbnail_status).with_default(),
        field("thumbnailUrl", &T::thumbnail_url),
        field("createdAt", &T::created_at),
        field("updatedAt", &T::updated_at),
    };
}

}  // namespace detail
}  // namespace vokta::core::basemaps

template <>
struct vokta::json::Record<vokta::core::basemaps::BaseMap> {
    static constexpr std::string_view name = "BaseMap";
    static constexpr auto fields = vokta::core::basemaps::detail::basemap_fields<vokta::core::basemaps::BaseMap>();
};

template <>
struct vokta::json::Record<vokta::core::basemaps::BaseMapDetail> {
    using T = vokta::core::basemaps::BaseMapDetail;
    static constexpr std::string_view name = "BaseMapDetail";
    static constexpr auto fields = std::tuple_cat(vokta::core::basemaps::detail::basemap_fields<T>(),
                                                  std::tuple{vokta::json::field("downloadUrl", &T::download_url)});
};

template <>
struct vokta::json::Record<vokta::core::basemaps::PresignedUrl> {
    using T = vokta::core::basemaps::PresignedUrl;
    static constexpr std::string_view name = "PresignedUrl";
    static constexpr auto fields = std::tuple{
        vokta::json::field("url", &T::url).null_as_absent(),
        vokta::json::field("baseMapId", &T::base_map_id),
        vokta::json::field("expiresInSeconds", &T::expires_in_seconds).with_default(),
        vokta::json::field("thumbnailStatus", &T::thumbnail_status),
        vokta::json::field("thumbnailError", &T::thumbnail_error),
    };
};

template <>
struct vokta::json::Record<vokta::core::basemaps::DeleteResult> {
    using T = vokta::core::basemaps::DeleteResult;
    static constexpr std::string_view name = "DeleteResult";
    static constexpr auto fields = std::tuple{
        vokta::json::field("deleted", &T::deleted).with_default(),
        vokta::json::field("referenceCount", &T::reference_count).with_default(),
    };
};

template <>
struct vokta::json::Record<vokta::core::basemaps::UploadSession> {
    using T = vokta::core::basemaps::UploadSession;
    static constexpr std::string_view name = "UploadSession";
    static constexpr auto fields = std::tuple{
        vokta::json::field("uploadSessionId", &T::upload_session_id),
        vokta::json::field("upload", &T::upload),
    };
};
