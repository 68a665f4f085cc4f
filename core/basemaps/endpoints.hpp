#pragma once
// The account's base maps on the service: listing, deleting, the presigned addresses of an
// image and of its thumbnail, and the upload (preparation, session, presigned upload,
// completion). Each call blocks until its last exchange ends and holds no lock of its own.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/api/client.hpp"
#include "core/api/error.hpp"
#include "core/basemaps/records.hpp"

namespace vokta::core::basemaps {

// Every page, 100 records a page; the first failing page fails the whole list.
api::ApiResult<std::vector<BaseMap>> list_basemaps(api::ApiClient& client, std::string_view language, bool inbox,
                                                   std::optional<std::string_view> source);

api::ApiResult<DeleteResult> delete_basemap(api::ApiClient& client, std::string_view language,
                                            std::string_view base_map_id, bool confirm);

api::ApiResult<PresignedUrl> basemap_download_url(api::ApiClient& client, std::string_view language,
                                                  std::string_view base_map_id);

api::ApiResult<PresignedUrl> basemap_thumbnail_url(api::ApiClient& client, std::string_view language,
                                                   std::string_view base_map_id);

// Nothing is sent when preparation refuses the image. A failed presigned upload or completion
// leaves the service's upload session as it is; nothing is retried.
api::ApiResult<BaseMapDetail> upload_basemap(api::ApiClient& client, std::string_view language,
                                             const std::string& bytes, std::string_view original_filename,
                                             std::string_view source);

}  // namespace vokta::core::basemaps
