#pragma once
// A fresh empty folder for one test, removed with its content when the test ends, and files put
// in it; for tests outside platform/, which do not reach the Linux helpers themselves.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/linux/scratch_folder.hpp"

namespace vokta::testing {

using ScratchFolder = platform::linux_backend::ScratchFolder;

// Writes the bytes as the whole file, making its folders first.
inline void write_file(const std::filesystem::path& path, std::string_view content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// Leaves beside `target` the temporary file of a writer of it that has not renamed it yet, under
// the name write_file_atomic gives it with `salt` (16 hex digits), last changed `age` ago.
inline std::filesystem::path leave_writer_temporary(const std::filesystem::path& target, std::string_view salt,
                                                    std::chrono::minutes age) {
    const auto path = target.parent_path() / ("." + target.filename().string() + "." + std::string(salt) + ".tmp");
    write_file(path, "partial");
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - age);
    return path;
}

}  // namespace vokta::testing
