#pragma once
// pnputil, the system's driver-store tool, as the helper runs it: by absolute path in the
// system folder (never through the program search), arguments as a vector, standard input
// empty, both outputs captured, in the helper's own process group (so it dies with the helper)
// and within a limit below the desktop side's own time-out.
#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vokta::driver_helper {

inline constexpr std::chrono::milliseconds kPnputilListLimit{15'000};
inline constexpr std::chrono::milliseconds kPnputilRemoveLimit{90'000};

struct PnputilRun {
    std::optional<int> exit_code;  // none when it did not exit by itself (the limit passed, a signal)
    std::string stdout_text;       // both decoded as UTF-8, bad sequences replaced
    std::string stderr_text;
    std::string stdout_bytes{};    // both as captured
    std::string stderr_bytes{};
};

// The run, or why pnputil could not be started.
using PnputilRunner = std::function<std::expected<PnputilRun, std::string>(const std::vector<std::string>& args,
                                                                           std::chrono::milliseconds limit)>;

PnputilRunner system_pnputil();

// "Some(5)", or "None" for a run without an exit code.
std::string exit_text(const std::optional<int>& exit_code);

// Standard error trimmed of white space at both ends.
std::string trimmed(const std::string& text);

}  // namespace vokta::driver_helper
