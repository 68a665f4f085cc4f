#pragma once
// Programs and folders of the tree that a test or benchmark starts or reads. The build hands each
// one over as a path from the folder of the running program, not as an absolute path, so the
// objects that name it are the same from any checkout and the compile cache serves every clone.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/known_folders.hpp"

namespace vokta::testing {

inline std::string tree_path(std::string_view from_program_folder) {
    const auto program = platform::current_exe();
    if (!program) {
        throw std::runtime_error("the running program cannot name its own path: " + program.error().text);
    }
    return (program->parent_path() / from_program_folder).lexically_normal().string();
}

}  // namespace vokta::testing
