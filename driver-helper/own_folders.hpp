#pragma once
// The helper's own folders, "Vokta/driver-helper" and below it under a per-user base folder: each
// level private to the user and reached without following a link, so an elevated run writes only
// where nobody else can reach. A run that is not elevated may be given a folder of its caller's.
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "driver-helper/helper_error.hpp"
#include "platform/private_folder.hpp"

namespace vokta::driver_helper::bind {

// base + "Vokta" + "driver-helper" + `below`, made or checked level by level; a refusal is `code`
// with "create_dir_all <folder>: <why>".
HelperResult<platform::OwnFolder> open_helper_folder(const std::filesystem::path& base,
                                                     std::span<const std::string> below, const std::string& code);

// The folder a caller named, for a run that is not elevated: its parent taken as named, the
// folder itself made or checked as the helper's own are.
HelperResult<platform::OwnFolder> open_named_folder(const std::filesystem::path& folder, const std::string& code);

// An elevated run takes no folder or file from its caller: "path_refused".
HelperError refused_in_elevated_run(std::string_view option);

// A file an elevated run takes only from its own folder was named elsewhere: "path_refused".
HelperError outside_own_folder(std::string_view option, const std::filesystem::path& named);

}  // namespace vokta::driver_helper::bind
