#include "driver-helper/own_folders.hpp"

#include <system_error>
#include <vector>

namespace vokta::driver_helper::bind {
namespace {

HelperError create_failed(const std::string& code, const std::filesystem::path& folder, const std::string& why) {
    return HelperError{code, "create_dir_all " + folder.string() + ": " + why};
}

}  // namespace

HelperResult<platform::OwnFolder> open_helper_folder(const std::filesystem::path& base,
                                                     std::span<const std::string> below, const std::string& code) {
    std::vector<std::string> levels{"Vokta", "driver-helper"};
    levels.insert(levels.end(), below.begin(), below.end());
    auto folder = platform::OwnFolder::open(base, levels);
    if (!folder) {
        std::filesystem::path wanted = base;
        for (const std::string& level : levels) wanted /= level;
        return std::unexpected(create_failed(code, wanted, folder.error().text));
    }
    return std::move(*folder);
}

HelperResult<platform::OwnFolder> open_named_folder(const std::filesystem::path& folder, const std::string& code) {
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(folder, error).lexically_normal();
    if (!full.has_filename()) full = full.parent_path();
    const std::string level = full.filename().string();
    if (error || level.empty() || level == "." || level == "..") {
        return std::unexpected(create_failed(code, folder, "not a folder the helper can make"));
    }
    const std::string levels[] = {level};
    auto opened = platform::OwnFolder::open(full.parent_path(), levels);
    if (!opened) return std::unexpected(create_failed(code, folder, opened.error().text));
    return std::move(*opened);
}

HelperError refused_in_elevated_run(std::string_view option) {
    return HelperError{"path_refused", std::string(option) +
                                           " is not taken by an elevated run, which writes only below its own folder"};
}

HelperError outside_own_folder(std::string_view option, const std::filesystem::path& named) {
    return HelperError{"path_refused", std::string(option) + " " + named.string() +
                                           " is not in the helper's own folder, the only place an elevated run "
                                           "takes it from"};
}

}  // namespace vokta::driver_helper::bind
