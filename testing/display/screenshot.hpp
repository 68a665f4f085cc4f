#pragma once
// Pictures of a test's own X display, kept as PNG files for a person to look at after the run:
// one window as it shows on the screen, or the whole screen.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.hpp"
#include "platform/native_input_desktop.hpp"

namespace vokta::testing::display {

// The folder of one test's pictures below `root`, made when missing. The root is the build
// tree's screenshots folder, handed to a test as a tree path:
//   vokta_tree_path(<test> VOKTA_SCREENSHOTS ${PROJECT_BINARY_DIR}/screenshots)
// and read with testing::tree_path(VOKTA_SCREENSHOTS).
platform::Result<std::filesystem::path> screenshot_folder(const std::filesystem::path& root, std::string_view test);

// What the screen shows where `window` lies (whatever covers it included, clipped to the
// screen), or the whole screen without a window; written to `file` as an 8-bit RGB PNG,
// replacing an earlier picture of that name.
platform::Result<void> save_screenshot(const std::string& display, std::optional<platform::WindowId> window,
                                       const std::filesystem::path& file);

}  // namespace vokta::testing::display
