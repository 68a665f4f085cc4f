#include "desktop/remote_images/remote_image_commands.hpp"

#include "desktop/remote_images/remote_image_cache.hpp"
#include "desktop/session/cloud_command.hpp"

namespace vokta::remote_images {
namespace {

struct CachedRemoteImageCall {
    CachedRemoteImageArgs args;
    std::filesystem::path folder;
};

// The arguments, then the cache folder: a folder that cannot be found is answered at once.
std::expected<CachedRemoteImageCall, json::Value> decode_call(const commands::CommandContext& context) {
    auto args = commands::json_arg<CachedRemoteImageArgs>(context, session::kArgsKey);
    if (!args) return std::unexpected(std::move(args.error()));
    auto folder = remote_image_cache_dir(context.app);
    if (!folder) return std::unexpected(core::api::to_json(folder.error()));
    return CachedRemoteImageCall{std::move(*args), std::move(*folder)};
}

commands::CommandOutcome remote_image_cached_command(const commands::CommandContext& context) {
    return session::cloud_command_with(context, &decode_call,
                                       [](core::api::ApiClient& client, const CachedRemoteImageCall& call) {
                                           return cached_remote_image(client, call.folder, call.args,
                                                                      platform::system_wall_clock());
                                       });
}

constexpr auto kRemoteImageEntries = commands::sorted_entries({
    {"remote_image_cached", commands::CommandKind::Asynchronous, &remote_image_cached_command},
});

}  // namespace

commands::CommandEntries remote_image_command_entries() { return kRemoteImageEntries; }

}  // namespace vokta::remote_images
