#pragma once
// Starting a program with administrator rights: the system asks the user through its elevation
// prompt (the shell's "runas" verb on Windows). Linux has no such prompt; there it is simulated
// from files (see linux/elevated_launch.cpp) and reported unavailable without them.
#include <cstdint>
#include <filesystem>

#include "platform/error.hpp"

namespace vokta::platform {

enum class ElevatedLaunch : std::uint8_t {
    Started,   // the program runs; it is not waited for
    Declined,  // the user refused the elevation prompt
};

// An Error when the program could not be started; its code is the system's error number.
Result<ElevatedLaunch> launch_elevated(const std::filesystem::path& program,
                                       const std::filesystem::path& working_folder);

}  // namespace vokta::platform
