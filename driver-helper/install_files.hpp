#pragma once
// The files `bind` writes for pnputil, remembered as written (their hash and their stamp) in the
// folder it holds open, so that right before pnputil reads them by path, and again after, the
// helper can tell whether that path still leads to exactly those bytes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver-helper/helper_error.hpp"
#include "platform/private_folder.hpp"

namespace vokta::driver_helper::bind {

// The most a package.zip, and all of its members together, may hold.
inline constexpr std::uint64_t kMaxPackageBytes = 64ull * 1024 * 1024;

struct WrittenFile {
    std::string name;
    std::string sha256;
    platform::FileStamp stamp;
};

struct InstallFiles {
    platform::OwnFolder folder;
    std::vector<WrittenFile> files;
};

// How a file is put in its folder: made new (nothing may have the name), or replacing what has it.
enum class WriteMode { fresh, replace };

// Writes the file into `folder` and remembers it; a failure is `code` with "write <path>: <error>".
HelperResult<WrittenFile> write_remembered(const platform::OwnFolder& folder, std::string_view name,
                                           std::string_view bytes, WriteMode mode, const std::string& code);

// "driver_files_changed" unless the held folder is still at its path and every file in it is
// still the very file written, with the same bytes.
HelperResult<void> check_unchanged(const InstallFiles& written);

}  // namespace vokta::driver_helper::bind
