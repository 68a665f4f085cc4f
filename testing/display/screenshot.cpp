#include "testing/display/screenshot.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/plain_file.hpp"

namespace vokta::testing::display {
namespace {

namespace fs = std::filesystem;

platform::Error failure(std::string text) { return platform::Error{0, std::move(text)}; }

// The windows of the program under test come and go at any moment; a request on one that is
// gone fails that request only.
int ignore_error(Display*, XErrorEvent*) { return 0; }

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
struct ImageDestroyer {
    void operator()(XImage* image) const { XDestroyImage(image); }
};

// One colour channel of a pixel scaled to eight bits, from the visual's mask.
std::uint8_t channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    const unsigned long value = (pixel & mask) >> shift;
    const unsigned long top = (1UL << bits) - 1;
    return static_cast<std::uint8_t>(value * 255 / top);
}

struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Where the window lies on the screen, clipped to it; none when nothing of it is on the screen.
std::optional<Area> area_of(Display* d, std::optional<platform::WindowId> window) {
    const int screen_width = DisplayWidth(d, DefaultScreen(d));
    const int screen_height = DisplayHeight(d, DefaultScreen(d));
    if (!window) return Area{0, 0, screen_width, screen_height};
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(d, static_cast<Window>(*window), &attributes) == 0) return std::nullopt;
    int x = 0;
    int y = 0;
    Window child = 0;
    if (XTranslateCoordinates(d, static_cast<Window>(*window), DefaultRootWindow(d), 0, 0, &x, &y, &child) == 0) {
        return std::nullopt;
    }
    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    const int right = std::min(x + attributes.width, screen_width);
    const int bottom = std::min(y + attributes.height, screen_height);
    if (right <= left || bottom <= top) return std::nullopt;
    return Area{left, top, right - left, bottom - top};
}

}  // namespace

platform::Result<fs::path> screenshot_folder(const fs::path& root, std::string_view test) {
    const fs::path folder = root / test;
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return std::unexpected(platform::os_error(error.value()));
    return folder;
}

platform::Result<Picture> capture(const std::string& display, std::optional<platform::WindowId> window) {
    const std::unique_ptr<Display, DisplayCloser> d(XOpenDisplay(display.c_str()));
    if (!d) return std::unexpected(failure("cannot open display " + display));
    XSetErrorHandler(ignore_error);
    const auto area = area_of(d.get(), window);
    if (!area) return std::unexpected(failure("the window is not on the screen"));
    // The root window holds what the screen shows; a window's own contents would miss what
    // covers it and, without backing store, what lies off the screen.
    const std::unique_ptr<XImage, ImageDestroyer> image(
        XGetImage(d.get(), DefaultRootWindow(d.get()), area->x, area->y, static_cast<unsigned>(area->width),
                  static_cast<unsigned>(area->height), AllPlanes, ZPixmap));
    if (!image) return std::unexpected(failure("the screen's contents could not be read"));

    Picture picture{static_cast<unsigned>(area->width), static_cast<unsigned>(area->height), {}};
    picture.rgb.resize(static_cast<std::size_t>(area->width) * static_cast<std::size_t>(area->height) * 3);
    std::size_t at = 0;
    for (int y = 0; y < area->height; ++y) {
        for (int x = 0; x < area->width; ++x) {
            const unsigned long pixel = XGetPixel(image.get(), x, y);
            picture.rgb[at++] = channel(pixel, image->red_mask);
            picture.rgb[at++] = channel(pixel, image->green_mask);
            picture.rgb[at++] = channel(pixel, image->blue_mask);
        }
    }
    return picture;
}

platform::Result<void> save_png(const Picture& picture, const fs::path& file) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = picture.width;
    png.height = picture.height;
    png.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    const auto stride = static_cast<png_int_32>(picture.width * 3);
    if (png_image_write_to_memory(&png, nullptr, &size, 0, picture.rgb.data(), stride, nullptr) == 0) {
        return std::unexpected(failure(std::string("PNG encoding failed: ") + png.message));
    }
    std::vector<std::uint8_t> encoded(size);
    if (png_image_write_to_memory(&png, encoded.data(), &size, 0, picture.rgb.data(), stride, nullptr) == 0) {
        return std::unexpected(failure(std::string("PNG encoding failed: ") + png.message));
    }
    return platform::write_file_no_follow(file, std::string_view(reinterpret_cast<const char*>(encoded.data()),
                                                                 static_cast<std::size_t>(size)));
}

platform::Result<void> save_screenshot(const std::string& display, std::optional<platform::WindowId> window,
                                       const fs::path& file) {
    const auto picture = capture(display, window);
    if (!picture) return std::unexpected(picture.error());
    return save_png(*picture, file);
}

}  // namespace vokta::testing::display
