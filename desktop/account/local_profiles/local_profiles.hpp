#pragma once
// Profiles kept on this computer, one JSON file each in the "profiles" folder of the application
// data folder: read whole, and replaced atomically so that the engine and a later start never
// see half a file. Only plain names are taken (letters, digits, "-" and "_", then ".json"), so a
// name can never reach outside the folder, and a link at the folder or the file is refused.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vokta::local_profiles {

inline constexpr std::size_t kMaxProfileBytes = 8 * 1024 * 1024;
inline constexpr std::size_t kMaxNameLength = 96;

// The error texts the web app tells apart.
inline constexpr std::string_view kBadName = "local_profile_bad_name";
inline constexpr std::string_view kMissing = "local_profile_missing";
inline constexpr std::string_view kTooLarge = "local_profile_too_large";
inline constexpr std::string_view kLinked = "local_profile_link_refused";
inline constexpr std::string_view kIo = "local_profile_io";

bool valid_file_name(std::string_view name);

// The folder under the application data folder.
std::filesystem::path folder_of(const std::filesystem::path& app_data);

// The file's text, or one of the error texts ("local_profile_io: " and the system's reason).
std::expected<std::string, std::string> read_profile(const std::filesystem::path& folder, std::string_view name);

// Replaces (or creates) the file with `text`, making the folder when it is not there yet.
std::expected<void, std::string> write_profile(const std::filesystem::path& folder, std::string_view name,
                                               std::string_view text);

}  // namespace vokta::local_profiles
