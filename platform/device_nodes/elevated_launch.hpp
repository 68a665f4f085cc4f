#pragma once
// Starting a program elevated through the shell's "runas" verb and waiting for it. The system
// may ask the user for consent first; the program's output is not captured. On Linux the
// simulated machine's elevation_consent.json decides the user's answer:
//   {"answer": "accept" | "decline" | "fail", "error"?: win32 code (for "fail")}
// with no file meaning accept, and no machine meaning the launch is not available.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace vokta::platform {

inline constexpr std::string_view elevation_consent_file = "elevation_consent.json";
// The launch error when the user declines the consent prompt (ERROR_CANCELLED).
inline constexpr int kElevationCancelled = 1223;

struct ElevatedRun {
    // The wait passed the time-out; the program (and what it started) was terminated.
    bool timed_out = false;
};

// Starts `program` elevated with the parameter text and waits for it at most `timeout`. An Error
// (its code the Win32 error) means the launch itself failed or was declined.
Result<ElevatedRun> run_elevated(const std::filesystem::path& program, const std::string& parameters,
                                 std::chrono::milliseconds timeout);

}  // namespace vokta::platform
