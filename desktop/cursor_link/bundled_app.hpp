#pragma once
// The version of the phone app the installation ships, which the desktop tells the phone so it
// can offer the update. Read from the installation's resource file; "0.0.0" when it cannot be.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vokta::cursor_link {

inline constexpr std::string_view kBundledAppFile = "resources/bundled-app.json";
inline constexpr std::string_view kUnknownAppVersion = "0.0.0";

// The document's "versionName" trimmed of white space; "0.0.0" when the text is no JSON object,
// the member is no string, or it is blank.
std::string bundled_app_version_of(std::string_view document);

// The file's version; "0.0.0" when there is no file or it cannot be read.
std::string read_bundled_app_version(const std::optional<std::filesystem::path>& file);

// The installed resource file's version.
std::string installed_bundled_app_version();

}  // namespace vokta::cursor_link
