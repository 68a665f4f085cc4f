#pragma once
// The Windows system folder, where the system's own tools (pnputil.exe) are started from by
// absolute path, never through the program search. Windows: GetSystemDirectory. Linux has none;
// there it is the simulated machine's Windows/System32, and unavailable without a machine.
#include <filesystem>
#include <optional>

namespace vokta::platform {

std::optional<std::filesystem::path> system_folder();

}  // namespace vokta::platform
