// Pictures of the display hold what the screen shows, in the right colours and places: plain
// windows with a solid background on a private Xvfb, read back from the PNG files.
#include "testing/display/screenshot.hpp"

// GoogleTest before Xlib, whose macros (None, Bool) would rewrite its declarations.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <png.h>

#include <cstdint>
#include <vector>

#include "testing/display/xvfb.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::testing::display {
namespace {

std::optional<Picture> read_png(const std::filesystem::path& file) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, file.c_str()) == 0) return std::nullopt;
    png.format = PNG_FORMAT_RGB;
    Picture picture{png.width, png.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(png))};
    if (png_image_finish_read(&png, nullptr, picture.rgb.data(), 0, nullptr) == 0) return std::nullopt;
    return picture;
}

class ScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto started = XvfbDisplay::start();
        ASSERT_TRUE(started) << started.error().text;
        xvfb_.emplace(std::move(*started));
        x_ = XOpenDisplay(xvfb_->name().c_str());
        ASSERT_NE(x_, nullptr);
    }
    void TearDown() override {
        if (x_ != nullptr) XCloseDisplay(x_);
    }

    // A mapped window with a solid background, above those made before it.
    Window window(int x, int y, unsigned width, unsigned height, std::uint32_t rgb) {
        const Window made = XCreateSimpleWindow(x_, DefaultRootWindow(x_), x, y, width, height, 0, 0, rgb);
        XMapWindow(x_, made);
        XSync(x_, False);
        return made;
    }

    Picture take(std::optional<platform::WindowId> of) {
        const auto file = scratch_.path() / "picture.png";
        const auto saved = save_screenshot(xvfb_->name(), of, file);
        EXPECT_TRUE(saved) << saved.error().text;
        return read_png(file).value_or(Picture{});
    }

    std::optional<XvfbDisplay> xvfb_;
    Display* x_ = nullptr;
    ScratchFolder scratch_;
};

constexpr std::uint32_t kRed = 0xD02010;
constexpr std::uint32_t kGreen = 0x20C040;

TEST_F(ScreenshotTest, AWindowsPictureIsWhatTheScreenShowsWhereItLies) {
    const Window below = window(100, 50, 64, 32, kRed);
    // Covers the right half of the red window.
    window(132, 40, 100, 100, kGreen);

    const Picture picture = take(below);
    ASSERT_EQ(picture.width, 64U);
    ASSERT_EQ(picture.height, 32U);
    EXPECT_EQ(picture.at(0, 0), kRed);
    EXPECT_EQ(picture.at(31, 31), kRed);
    EXPECT_EQ(picture.at(32, 0), kGreen);
    EXPECT_EQ(picture.at(63, 31), kGreen);
}

TEST_F(ScreenshotTest, AWindowPartlyOffTheScreenIsCutAtItsEdge) {
    const Window window_at_edge = window(1900, 1070, 64, 32, kRed);
    const Picture picture = take(window_at_edge);
    EXPECT_EQ(picture.width, 20U);
    EXPECT_EQ(picture.height, 10U);
    EXPECT_EQ(picture.at(19, 9), kRed);
}

TEST_F(ScreenshotTest, WithoutAWindowThePictureIsTheWholeScreen) {
    window(100, 50, 64, 32, kRed);
    const Picture picture = take(std::nullopt);
    ASSERT_EQ(picture.width, 1920U);
    ASSERT_EQ(picture.height, 1080U);
    EXPECT_EQ(picture.at(100, 50), kRed);
    EXPECT_EQ(picture.at(163, 81), kRed);
    EXPECT_NE(picture.at(164, 81), kRed);
}

TEST_F(ScreenshotTest, AWindowThatIsGoneFailsWithoutAFile) {
    const Window gone = window(10, 10, 8, 8, kRed);
    XDestroyWindow(x_, gone);
    XSync(x_, False);
    const auto file = scratch_.path() / "gone.png";
    const auto saved = save_screenshot(xvfb_->name(), gone, file);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().text, "the window is not on the screen");
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(ScreenshotTest, ATestsFolderIsMadeBelowTheRoot) {
    const auto folder = screenshot_folder(scratch_.path() / "screenshots", "bridge_e2e");
    ASSERT_TRUE(folder) << folder.error().text;
    EXPECT_EQ(*folder, scratch_.path() / "screenshots" / "bridge_e2e");
    EXPECT_TRUE(std::filesystem::is_directory(*folder));
}

}  // namespace
}  // namespace vokta::testing::display
