#pragma once
// The arguments of an image-cache command together with its cache folder, which is found before
// any request: a folder that cannot be found ends the call with its error.
#include <expected>
#include <filesystem>
#include <utility>

#include "core/api/error.hpp"
#include "desktop/account/session/cloud_command.hpp"
#include "desktop/base/commands/command_args.hpp"

namespace vokta::basemaps {

template <class Args>
struct CacheCall {
    Args args;
    std::filesystem::path folder;
};

// `folder_of(app)` gives the cache folder or its ApiError.
template <class Args, class FolderOf>
std::expected<CacheCall<Args>, json::Value> decode_cache_call(const commands::CommandContext& context,
                                                              FolderOf folder_of) {
    auto args = commands::json_arg<Args>(context, session::kArgsKey);
    if (!args) return std::unexpected(std::move(args.error()));
    auto folder = folder_of(context.app);
    if (!folder) return std::unexpected(core::api::to_json(folder.error()));
    return CacheCall<Args>{std::move(*args), std::move(*folder)};
}

}  // namespace vokta::basemaps
