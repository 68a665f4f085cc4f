#include "desktop/account/local_profiles/local_profiles.hpp"

#include <system_error>

#include "platform/atomic_file.hpp"

namespace vokta::local_profiles {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSuffix = ".json";

bool plain_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

std::string io_error(std::string_view reason) {
    std::string text(kIo);
    text.append(": ").append(reason);
    return text;
}

// What stands at `path` without following a link: absent, a link, or something else.
enum class Standing { Absent, Link, Other };

std::expected<Standing, std::string> standing_of(const fs::path& path) {
    std::error_code error;
    const auto status = fs::symlink_status(path, error);
    if (error && error != std::errc::no_such_file_or_directory) return std::unexpected(io_error(error.message()));
    if (!fs::exists(status)) return Standing::Absent;
    return fs::is_symlink(status) ? Standing::Link : Standing::Other;
}

}  // namespace

bool valid_file_name(std::string_view name) {
    if (name.size() <= kSuffix.size() || name.size() > kMaxNameLength || !name.ends_with(kSuffix)) return false;
    const auto stem = name.substr(0, name.size() - kSuffix.size());
    for (char c : stem) {
        if (!plain_char(c)) return false;
    }
    return true;
}

fs::path folder_of(const fs::path& app_data) { return app_data / "profiles"; }

std::expected<std::string, std::string> read_profile(const fs::path& folder, std::string_view name) {
    if (!valid_file_name(name)) return std::unexpected(std::string(kBadName));
    for (const auto& path : {folder, folder / fs::path(std::string(name))}) {
        auto standing = standing_of(path);
        if (!standing) return std::unexpected(standing.error());
        if (*standing == Standing::Absent) return std::unexpected(std::string(kMissing));
        if (*standing == Standing::Link) return std::unexpected(std::string(kLinked));
    }
    const auto path = folder / fs::path(std::string(name));
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (error) return std::unexpected(io_error(error.message()));
    if (size > kMaxProfileBytes) return std::unexpected(std::string(kTooLarge));
    auto text = platform::read_file(path);
    if (!text) return std::unexpected(io_error(text.error().text));
    if (text->size() > kMaxProfileBytes) return std::unexpected(std::string(kTooLarge));
    return std::move(*text);
}

std::expected<void, std::string> write_profile(const fs::path& folder, std::string_view name, std::string_view text) {
    if (!valid_file_name(name)) return std::unexpected(std::string(kBadName));
    if (text.size() > kMaxProfileBytes) return std::unexpected(std::string(kTooLarge));
    auto standing = standing_of(folder);
    if (!standing) return std::unexpected(standing.error());
    if (*standing == Standing::Link) return std::unexpected(std::string(kLinked));
    if (*standing == Standing::Absent) {
        std::error_code error;
        fs::create_directories(folder, error);
        if (error) return std::unexpected(io_error(error.message()));
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
    }
    const auto path = folder / fs::path(std::string(name));
    // the rename replaces a link at the name rather than writing through it; refuse it anyway,
    // as the reader does, so that a planted link is seen rather than silently dropped
    auto file_standing = standing_of(path);
    if (!file_standing) return std::unexpected(file_standing.error());
    if (*file_standing == Standing::Link) return std::unexpected(std::string(kLinked));
    auto written = platform::write_file_atomic(path, text);
    if (!written) return std::unexpected(io_error(written.error().text));
    return {};
}

}  // namespace vokta::local_profiles
