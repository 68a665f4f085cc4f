#include "desktop/drivers/helper/helper_path.hpp"

#include "common/log/log.hpp"
#include "platform/known_folders.hpp"

namespace vokta::helper {

namespace fs = std::filesystem;

namespace {


#ifdef VOKTA_DEV_HELPER_SEARCH
constexpr bool kDevelopmentSearch = true;
#else
constexpr bool kDevelopmentSearch = false;
#endif

}  // namespace

std::string_view helper_file_name() { return "vokta-driver-helper"; }

HelperSearch process_helper_search() {
    HelperSearch search;
    search.current_exe = [] { return platform::current_exe(); };
    search.current_dir = []() -> std::optional<fs::path> {
        std::error_code ec;
        auto cwd = fs::current_path(ec);
        if (ec) return std::nullopt;
        return cwd;
    };
    search.development = kDevelopmentSearch;
    return search;
}

std::vector<fs::path> helper_candidates(const fs::path& exe_folder, const std::optional<fs::path>& cwd,
                                        bool development) {
    const fs::path name(helper_file_name());
    std::vector<fs::path> out{exe_folder / name, exe_folder / "resources" / "bin" / name};
    if (!development) return out;
    if (cwd) {
        const fs::path& c = *cwd;
        for (const auto& candidate : {c / name, c / "desktop" / "resources" / "bin" / name,
                                      c / "target" / "release" / name, c / ".." / "target" / "release" / name,
                                      c / "target" / "debug" / name, c / ".." / "target" / "debug" / name}) {
            out.push_back(candidate);
        }
    }
    for (fs::path folder = exe_folder;; folder = folder.parent_path()) {
        out.push_back(folder / "resources" / "bin" / name);
        out.push_back(folder / "target" / "release" / name);
        out.push_back(folder / "target" / "debug" / name);
        if (!folder.has_relative_path() || folder.parent_path() == folder) break;
    }
    return out;
}

std::expected<fs::path, std::string> resolve_helper_path(DriverHelperState& state) {
    {
        const std::scoped_lock lock(state.path_mutex);
        if (state.resolved_path) return *state.resolved_path;
    }
    const auto exe = state.search.current_exe();
    if (!exe) return std::unexpected("current_exe: " + exe.error().text);
    if (!exe->has_parent_path()) return std::unexpected(std::string("current_exe has no parent"));
    const auto candidates = helper_candidates(exe->parent_path(), state.search.current_dir(), state.search.development);
    for (const auto& candidate : candidates) {
        std::error_code ec;
        if (fs::exists(fs::symlink_status(candidate, ec)) || fs::exists(candidate, ec)) {
            {
                const std::scoped_lock lock(state.path_mutex);
                state.resolved_path = candidate;
            }
            VOKTA_LOG_INFO(kLogTarget, "resolved driver helper path", {"helper_path", candidate.string()});
            return candidate;
        }
    }
    std::string message = "vokta-driver-helper not found; tried: ";
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (i > 0) message += "; ";
        message += candidates[i].string();
    }
    return std::unexpected(std::move(message));
}

}  // namespace vokta::helper
