#pragma once
// A verified package.zip as `bind` installs it: read once into memory from a folder only the
// user may write, checked against the SHA-256 its verified plan carried, then its INF and CAT
// (and every other file member) extracted flat into the scratch folder's "package" folder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "driver-helper/helper_error.hpp"
#include "driver-helper/install_files.hpp"
#include "platform/private_folder.hpp"

namespace vokta::driver_helper::bind {

struct ExtractedPackage {
    std::filesystem::path inf_path;
    std::filesystem::path cat_path;
    // The extraction folder and every member written into it.
    InstallFiles files;
};

// The archive's bytes; refused when its folder is not the user's own, when it is a link or
// larger than the cap, or when `expected_sha256` is given and differs.
HelperResult<std::string> read_package(const std::filesystem::path& package_zip,
                                       const std::optional<std::string>& expected_sha256);

// Extraction of archive bytes already read: the two passes over the members, into a "package"
// folder made afresh inside `scratch`.
HelperResult<ExtractedPackage> extract_package_bytes(std::string_view archive, const platform::OwnFolder& scratch,
                                                     std::string_view hardware_id);

HelperResult<ExtractedPackage> extract_package(const std::filesystem::path& package_zip,
                                               const platform::OwnFolder& scratch, std::string_view hardware_id,
                                               const std::optional<std::string>& expected_sha256);

// A base name Windows would read as something else: ".", "..", a drive or stream (":"), or a
// device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9) with any extension.
bool is_refused_member_name(std::string_view base_name);

}  // namespace vokta::driver_helper::bind
