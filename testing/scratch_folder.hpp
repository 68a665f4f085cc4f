#pragma once
// A fresh empty folder for one test, removed with its content when the test ends, and files put
// in it; for tests outside platform/, which do not reach the Linux helpers themselves.
#include <filesystem>
#include <fstream>
#include <string_view>

#include "platform/linux/scratch_folder.hpp"

namespace vokta::testing {

using ScratchFolder = platform::linux_backend::ScratchFolder;

// Writes the bytes as the whole file, making its folders first.
inline void write_file(const std::filesystem::path& path, std::string_view content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

}  // namespace vokta::testing
