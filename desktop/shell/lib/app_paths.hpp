#pragma once
// The folders the desktop program settles on at start-up.
#include <filesystem>
#include <optional>
#include <string_view>

namespace vokta::lib {

// Names the application data folder and the credential-store service of the cloud client.
inline constexpr std::string_view kAppIdentifier = "com.merzo.vokta";

struct AppPaths {
    std::optional<std::filesystem::path> app_data;    // <roaming app data>/com.merzo.vokta
    std::optional<std::filesystem::path> log_folder;  // <app data>/logs
    std::filesystem::path driver_journal_folder;      // <app data or work folder>/diagnostics
    std::filesystem::path work_folder;                // see user_work_folder()
};

// The user's own folder for files that may be thrown away (update downloads, firmware staging,
// what would go to a missing application data folder): <user cache>/com.merzo.vokta; without a
// cache folder, a folder made fresh and owner-only in the temporary folder for this run. Never a
// name in the shared temporary folder that someone else could take first. Empty only when even
// that folder cannot be made.
std::filesystem::path user_work_folder();

// Without a roaming application data folder there is no application data folder: logging goes
// to the console only and the driver journal lives in the work folder.
AppPaths resolve_app_paths(const std::optional<std::filesystem::path>& roaming_app_data,
                           const std::filesystem::path& work_folder);

}  // namespace vokta::lib
