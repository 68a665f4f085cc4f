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
    std::filesystem::path driver_journal_folder;      // <app data or temp>/diagnostics
};

// Without a roaming application data folder there is no application data folder: logging goes
// to the console only and the driver journal lives in the temporary folder.
AppPaths resolve_app_paths(const std::optional<std::filesystem::path>& roaming_app_data,
                           const std::filesystem::path& temp_folder);

}  // namespace vokta::lib
