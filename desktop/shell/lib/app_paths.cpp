#include "desktop/shell/lib/app_paths.hpp"

#include "platform/known_folders.hpp"
#include "platform/private_folder.hpp"

namespace vokta::lib {

std::filesystem::path user_work_folder() {
    if (const auto cache = platform::user_cache()) return *cache / kAppIdentifier;
    auto fresh = platform::make_private_temp_folder("vokta-");
    return fresh ? std::move(*fresh) : std::filesystem::path();
}

AppPaths resolve_app_paths(const std::optional<std::filesystem::path>& roaming_app_data,
                           const std::filesystem::path& work_folder) {
    AppPaths paths;
    paths.work_folder = work_folder;
    if (roaming_app_data) {
        paths.app_data = *roaming_app_data / kAppIdentifier;
        paths.log_folder = *paths.app_data / "logs";
        paths.driver_journal_folder = *paths.app_data / "diagnostics";
    } else {
        paths.driver_journal_folder = work_folder / "diagnostics";
    }
    return paths;
}

}  // namespace vokta::lib
