#include "driver-helper/package_extract.hpp"

#include <set>
#include <system_error>

#include "common/sha256.hpp"
#include "common/utf8.hpp"
#include "common/zip/zip_archive.hpp"
#include "driver-helper/device_interface.hpp"
#include "platform/atomic_file.hpp"
#include "platform/error.hpp"

namespace vokta::driver_helper::bind {
namespace {

HelperError open_failed(const std::filesystem::path& path, const std::string& reason) {
    return HelperError{"driver_package_open_failed", "open package.zip " + path.string() + ": " + reason};
}

HelperError too_large() { return HelperError{"driver_package_too_large", "package.zip holds more than 64 MiB"}; }

bool ends_with_ascii_lower(std::string_view name, std::string_view suffix) {
    return ascii_lower(name).ends_with(suffix);
}

struct Members {
    std::optional<std::size_t> inf;
    std::optional<std::size_t> cat;
};

// The first pass: every member opens, and exactly one INF and one CAT are among the files.
HelperResult<Members> find_members(const common::ZipArchive& archive) {
    Members found;
    for (std::size_t i = 0; i < archive.entry_count(); ++i) {
        if (auto opened = archive.try_open(i); !opened) {
            return std::unexpected(HelperError{"driver_package_read_failed", opened.error()});
        }
        if (!archive.is_regular_file(i)) continue;
        const std::string name = archive.name(i);
        if (ends_with_ascii_lower(name, ".inf")) {
            if (found.inf) {
                return std::unexpected(
                    HelperError{"driver_package_multiple_inf", "package.zip contains multiple INF files"});
            }
            found.inf = i;
        } else if (ends_with_ascii_lower(name, ".cat")) {
            if (found.cat) {
                return std::unexpected(
                    HelperError{"driver_package_multiple_cat", "package.zip contains multiple CAT files"});
            }
            found.cat = i;
        }
    }
    if (!found.inf) {
        return std::unexpected(HelperError{"driver_package_missing_inf", "package.zip does not contain an INF file"});
    }
    if (!found.cat) {
        return std::unexpected(HelperError{"driver_package_missing_cat", "package.zip does not contain a CAT file"});
    }
    return found;
}

bool declares_too_much(const common::ZipArchive& archive) {
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < archive.entry_count(); ++i) {
        // Compared before adding, so declared sizes near 2^64 cannot wrap the sum under the cap.
        const std::uint64_t size = archive.declared_size(i);
        if (size > kMaxPackageBytes - total) return true;
        total += size;
    }
    return false;
}

// Removes an earlier extraction folder (never through a link) and makes a fresh one.
HelperResult<platform::OwnFolder> fresh_folder(const platform::OwnFolder& scratch) {
    const std::filesystem::path folder = scratch.path() / "package";
    if (auto cleared = scratch.remove_tree("package"); !cleared) {
        return std::unexpected(HelperError{"driver_package_extract_failed",
                                           "clear package dir " + folder.string() + ": " + cleared.error().text});
    }
    auto made = scratch.child("package");
    if (!made) {
        return std::unexpected(HelperError{"driver_package_extract_failed",
                                           "create package dir " + folder.string() + ": " + made.error().text});
    }
    return std::move(*made);
}

}  // namespace

bool is_refused_member_name(std::string_view base_name) {
    if (base_name == "." || base_name == ".." || base_name.find(':') != std::string_view::npos) return true;
    // Windows drops trailing dots and blanks, so "x.inf." would land on the checked "x.inf".
    if (base_name.ends_with('.') || base_name.ends_with(' ')) return true;
    const std::string stem = ascii_upper(base_name.substr(0, base_name.find('.')));
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' && stem[3] <= '9';
}

HelperResult<std::string> read_package(const std::filesystem::path& package_zip,
                                       const std::optional<std::string>& expected_sha256) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(package_zip, error);
    if (error) return std::unexpected(open_failed(package_zip, platform::os_error(error.value()).text));
    if (std::filesystem::is_symlink(status)) {
        return std::unexpected(open_failed(package_zip, "refused: the path is a symbolic link"));
    }
    // The elevated run trusts only a package in a folder no one but the user can change.
    const std::filesystem::path folder = std::filesystem::absolute(package_zip, error).parent_path();
    if (auto private_folder = platform::check_private_folder(folder); !private_folder) {
        return std::unexpected(
            open_failed(package_zip, "its folder " + folder.string() + " is refused: " + private_folder.error().text));
    }
    const auto size = std::filesystem::file_size(package_zip, error);
    if (!error && size > kMaxPackageBytes) return std::unexpected(too_large());
    auto bytes = platform::read_file(package_zip);
    if (!bytes) return std::unexpected(open_failed(package_zip, bytes.error().text));
    if (bytes->size() > kMaxPackageBytes) return std::unexpected(too_large());
    if (expected_sha256) {
        const std::string observed = common::sha256_hex(*bytes);
        if (ascii_lower(*expected_sha256) != observed) {
            return std::unexpected(
                HelperError{"package_sha256_mismatch",
                            "package.zip SHA-256 " + observed + " differs from the verified " + *expected_sha256});
        }
    }
    return std::move(*bytes);
}

HelperResult<ExtractedPackage> extract_package_bytes(std::string_view bytes, const platform::OwnFolder& scratch,
                                                     std::string_view hardware_id) {
    const auto archive = common::ZipArchive::open(bytes);
    if (!archive) {
        return std::unexpected(HelperError{"driver_package_bad_zip", "package.zip is not readable: not a ZIP archive"});
    }
    if (declares_too_much(*archive)) return std::unexpected(too_large());
    const auto members = find_members(*archive);
    if (!members) return std::unexpected(members.error());
    auto folder = fresh_folder(scratch);
    if (!folder) return std::unexpected(std::move(folder.error()));

    const std::string wanted = ascii_upper(hardware_id);
    ExtractedPackage extracted{.inf_path = {}, .cat_path = {}, .files = {std::move(*folder), {}}};
    const platform::OwnFolder& into = extracted.files.folder;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < archive->entry_count(); ++i) {
        if (!archive->is_regular_file(i)) continue;
        const std::string name = archive->name(i);
        const std::string base(common::last_path_component(name));
        if (base.empty() || !common::is_valid_utf8(base) || is_refused_member_name(base)) {
            return std::unexpected(HelperError{"driver_package_bad_member",
                                               "invalid package member name: " + common::decode_utf8_lossy(name)});
        }
        if (!seen.insert(ascii_lower(base)).second) {
            return std::unexpected(
                HelperError{"driver_package_duplicate_member", "duplicate package member basename: " + base});
        }
        auto content = archive->read(i);
        if (!content) {
            return std::unexpected(
                HelperError{"driver_package_read_failed",
                            "read package member " + common::decode_utf8_lossy(name) + ": " + content.error()});
        }
        const std::filesystem::path target = into.path() / base;
        auto written = write_remembered(into, base, *content, WriteMode::fresh, "driver_package_extract_failed");
        if (!written) return std::unexpected(std::move(written.error()));
        extracted.files.files.push_back(std::move(*written));
        if (i == members->inf) {
            if (ascii_upper(common::decode_utf8_lossy(*content)).find(wanted) == std::string::npos) {
                return std::unexpected(HelperError{"driver_package_hwid_mismatch",
                                                   "package INF does not target " + std::string(hardware_id)});
            }
            extracted.inf_path = target;
        } else if (i == members->cat) {
            extracted.cat_path = target;
        }
    }
    if (extracted.inf_path.empty()) {
        return std::unexpected(HelperError{"driver_package_missing_inf", "INF was not extracted"});
    }
    return extracted;
}

HelperResult<ExtractedPackage> extract_package(const std::filesystem::path& package_zip,
                                               const platform::OwnFolder& scratch, std::string_view hardware_id,
                                               const std::optional<std::string>& expected_sha256) {
    const auto bytes = read_package(package_zip, expected_sha256);
    if (!bytes) return std::unexpected(bytes.error());
    return extract_package_bytes(*bytes, scratch, hardware_id);
}

}  // namespace vokta::driver_helper::bind
