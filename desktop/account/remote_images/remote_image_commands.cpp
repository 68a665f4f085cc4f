#include "desktop/account/remote_images/remote_image_commands.hpp"

#include "desktop/account/basemaps/cache_call.hpp"
#include "desktop/account/remote_images/remote_image_cache.hpp"
#include "desktop/account/session/cloud_command.hpp"

namespace vokta::remote_images {
namespace {

using CachedRemoteImageCall = basemaps::CacheCall<CachedRemoteImageArgs>;

std::expected<CachedRemoteImageCall, json::Value> decode_call(const commands::CommandContext& context) {
    return basemaps::decode_cache_call<CachedRemoteImageArgs>(context, &remote_image_cache_dir);
}

commands::CommandOutcome remote_image_cached_command(const commands::CommandContext& context) {
    return session::cloud_command_with(
        context, &decode_call, [](core::api::ApiClient& client, const CachedRemoteImageCall& call) {
            return cached_remote_image(client, call.folder, call.args, platform::system_wall_clock());
        });
}

constexpr auto kRemoteImageEntries = commands::sorted_entries({
    {"remote_image_cached", commands::CommandKind::Asynchronous, &remote_image_cached_command},
});

}  // namespace

commands::CommandEntries remote_image_command_entries() { return {commands::Wing::Account, kRemoteImageEntries}; }

}  // namespace vokta::remote_images
