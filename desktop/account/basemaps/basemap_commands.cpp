#include "desktop/account/basemaps/basemap_commands.hpp"

#include "common/base64.hpp"
#include "core/basemaps/endpoints.hpp"
#include "desktop/account/basemaps/basemap_cache.hpp"
#include "desktop/account/basemaps/cache_call.hpp"
#include "desktop/account/session/cloud_command.hpp"

namespace vokta::basemaps {

namespace {

namespace api = core::api;
using commands::CommandContext;
using commands::CommandOutcome;

api::ApiResult<PresignedLink> link_of(api::ApiResult<core::basemaps::PresignedUrl> answer) {
    if (!answer) return std::unexpected(std::move(answer.error()));
    core::basemaps::PresignedUrl& url = *answer;
    return PresignedLink{.base_map_id = url.base_map_id.value_or(""),
                         .url = url.url.empty() ? std::nullopt : std::optional(std::move(url.url)),
                         .expires_in_seconds = url.expires_in_seconds,
                         .thumbnail_status = std::move(url.thumbnail_status),
                         .thumbnail_error = std::move(url.thumbnail_error)};
}

CommandOutcome basemaps_list_command(const CommandContext& context) {
    return session::cloud_command<ListArgs>(context, [](api::ApiClient& client, const ListArgs& args) {
        return core::basemaps::list_basemaps(client, args.language, args.inbox, args.source);
    });
}

CommandOutcome basemap_upload_command(const CommandContext& context) {
    return session::cloud_command<UploadArgs>(
        context, [](api::ApiClient& client, const UploadArgs& args) -> api::ApiResult<core::basemaps::BaseMapDetail> {
            auto bytes = common::base64_decode_checked(args.data_base64);
            if (!bytes) {
                api::ApiError error = api::client_error("basemap_unreadable_image");
                error.message = std::move(bytes.error());
                return std::unexpected(std::move(error));
            }
            return core::basemaps::upload_basemap(client, args.language, std::string(bytes->begin(), bytes->end()),
                                                  args.filename, args.source);
        });
}

CommandOutcome basemap_download_url_command(const CommandContext& context) {
    return session::cloud_command<UrlArgs>(
        context, [](api::ApiClient& client, const UrlArgs& args) -> api::ApiResult<PresignedLink> {
            return link_of(core::basemaps::basemap_download_url(client, args.language, args.base_map_id));
        });
}

CommandOutcome basemap_thumbnail_url_command(const CommandContext& context) {
    return session::cloud_command<UrlArgs>(
        context, [](api::ApiClient& client, const UrlArgs& args) -> api::ApiResult<PresignedLink> {
            return link_of(core::basemaps::basemap_thumbnail_url(client, args.language, args.base_map_id));
        });
}

template <class Args>
auto decode_with_cache_folder(const CommandContext& context) {
    return decode_cache_call<Args>(context, &basemap_cache_dir);
}

CommandOutcome basemap_delete_command(const CommandContext& context) {
    return session::cloud_command_with(context, &decode_with_cache_folder<DeleteArgs>,
                                       [](api::ApiClient& client, const CacheCall<DeleteArgs>& call) {
                                           auto result = core::basemaps::delete_basemap(
                                               client, call.args.language, call.args.base_map_id, call.args.confirm);
                                           if (result && result->deleted)
                                               remove_cached_basemap_files(call.folder, call.args.base_map_id);
                                           return result;
                                       });
}

CommandOutcome basemap_cached_image_command(const CommandContext& context) {
    return session::cloud_command_with(context, &decode_with_cache_folder<CachedImageArgs>,
                                       [](api::ApiClient& client, const CacheCall<CachedImageArgs>& call) {
                                           return cached_basemap_image(client, call.folder, call.args);
                                       });
}

constexpr auto kBaseMapEntries = commands::sorted_entries({
    {"basemap_cached_image", commands::CommandKind::Asynchronous, &basemap_cached_image_command},
    {"basemap_delete", commands::CommandKind::Asynchronous, &basemap_delete_command},
    {"basemap_download_url", commands::CommandKind::Asynchronous, &basemap_download_url_command},
    {"basemap_thumbnail_url", commands::CommandKind::Asynchronous, &basemap_thumbnail_url_command},
    {"basemap_upload", commands::CommandKind::Asynchronous, &basemap_upload_command},
    {"basemaps_list", commands::CommandKind::Asynchronous, &basemaps_list_command},
});

}  // namespace

commands::CommandEntries basemap_command_entries() { return {commands::Wing::Account, kBaseMapEntries}; }

}  // namespace vokta::basemaps
