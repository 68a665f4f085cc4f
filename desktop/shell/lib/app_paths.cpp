#include "desktop/shell/lib/app_paths.hpp"

namespace vokta::lib {

AppPaths resolve_app_paths(const std::optional<std::filesystem::path>& roaming_app_data,
                           const std::filesystem::path& temp_folder) {
    AppPaths paths;
    if (roaming_app_data) {
        paths.app_data = *roaming_app_data / kAppIdentifier;
        paths.log_folder = *paths.app_data / "logs";
        paths.driver_journal_folder = *paths.app_data / "diagnostics";
    } else {
        paths.driver_journal_folder = temp_folder / "diagnostics";
    }
    return paths;
}

}  // namespace vokta::lib
