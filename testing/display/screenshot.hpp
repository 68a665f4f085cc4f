#pragma once
// Pictures of a test's own X display, kept as PNG files for a person to look at after the run:
// one window as it shows on the screen, or the whole screen.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"
#include "platform/native_input_desktop.hpp"

namespace vokta::testing::display {

// The folder of one test's pictures below `root`, made when missing. The root is the build
// tree's screenshots folder, handed to a test as a tree path:
//   vokta_tree_path(<test> VOKTA_SCREENSHOTS ${PROJECT_BINARY_DIR}/screenshots)
// and read with testing::tree_path(VOKTA_SCREENSHOTS).
platform::Result<std::filesystem::path> screenshot_folder(const std::filesystem::path& root, std::string_view test);

// A picture as 8-bit RGB rows, top row first.
struct Picture {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<std::uint8_t> rgb;

    // 0xRRGGBB of one pixel.
    std::uint32_t at(unsigned x, unsigned y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return (std::uint32_t{rgb[i]} << 16) | (std::uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
    }
};

// What the screen shows where `window` lies (whatever covers it included, clipped to the
// screen), or the whole screen without a window.
platform::Result<Picture> capture(const std::string& display, std::optional<platform::WindowId> window);

// The picture as an 8-bit RGB PNG at `file`, replacing an earlier one of that name.
platform::Result<void> save_png(const Picture& picture, const std::filesystem::path& file);

// capture, then save_png.
platform::Result<void> save_screenshot(const std::string& display, std::optional<platform::WindowId> window,
                                       const std::filesystem::path& file);

}  // namespace vokta::testing::display
