// The mapping window in the real program: the emulated phone under real libusb, the road's
// profile (a tap, a direction pad, aiming and a macro) played from the Play panel, keys held
// through XTest. Pictures of the window, kept in the build tree, must show the tap's and the
// pad's markers where the profile puts them and the held contacts drawn in the chosen trail
// mode; the runtime-perf log must gain the HID worker's lines while the Diagnostics switch is
// on and none while it is off. Both settings are changed through the main window's keyboard
// access keys, as a user would.
#include <png.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <numbers>
#include <utility>

#include "testing/road/pictured_road_test.hpp"
#include "testing/road/road.hpp"
#include "testing/road/road_profile.hpp"
#include "testing/tree_path.hpp"

namespace vokta::testing::road {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    Rgb at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return {};
        const std::size_t i =
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

std::optional<Picture> read_png(const fs::path& file) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, file.c_str()) == 0) return std::nullopt;
    png.format = PNG_FORMAT_RGB;
    Picture picture{static_cast<int>(png.width), static_cast<int>(png.height), {}};
    picture.rgb.resize(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, picture.rgb.data(), 0, nullptr) == 0) {
        png_image_free(&png);
        return std::nullopt;
    }
    return picture;
}

using Colour = std::function<bool(Rgb)>;
// The marker colours of a tap and a direction pad, the simple trail's near-white and the fancy
// trail's saturated hues (one per finger slot).
const Colour kTapGreen = [](Rgb c) { return c.g > c.r + 60 && c.g > c.b + 20; };
const Colour kPadBlue = [](Rgb c) { return c.b > c.r + 80 && c.b > c.g + 40; };
const Colour kSimpleTrail = [](Rgb c) { return std::min({c.r, c.g, c.b}) > 215; };
const Colour kFancyTrail = [](Rgb c) {
    const int high = std::max({c.r, c.g, c.b});
    return high > 180 && high - std::min({c.r, c.g, c.b}) > 100;
};

struct Spot {
    double x = 0;
    double y = 0;
};

// Where a surface point lies in a picture of the mapping window: the engine starts landscape,
// so the surface is a 1920 x 1080 screen fitted above the 28-pixel bar and centred.
Spot on_picture(const Picture& p, SurfacePoint at) {
    const double box_w = p.width;
    const double box_h = p.height - 28.0;
    const double scale = std::min(box_w / 1920.0, box_h / 1080.0);
    const double left = (box_w - 1920.0 * scale) / 2;
    const double top = (box_h - 1080.0 * scale) / 2;
    return {left + at.x / 100.0 * 1920.0 * scale, top + at.y / 100.0 * 1080.0 * scale};
}

double shorter_side(const Picture& p) {
    const double scale = std::min(p.width / 1920.0, (p.height - 28.0) / 1080.0);
    return 1080.0 * scale;
}

// The marker's outline: at most a few pixels off the circle, in 14 of 16 directions.
bool ring_at(const Picture& p, Spot centre, double radius, const Colour& colour) {
    int hits = 0;
    for (int i = 0; i < 16; ++i) {
        const double a = i * std::numbers::pi / 8;
        bool hit = false;
        for (double r = radius - 3; r <= radius + 3 && !hit; r += 0.5) {
            hit = colour(p.at(static_cast<int>(std::lround(centre.x + r * std::cos(a))),
                              static_cast<int>(std::lround(centre.y + r * std::sin(a)))));
        }
        hits += hit ? 1 : 0;
    }
    return hits >= 14;
}

// A contact's dot: most of the 7 x 7 pixels around its point.
bool dot_at(const Picture& p, Spot centre, const Colour& colour) {
    int hits = 0;
    for (int dy = -3; dy <= 3; ++dy) {
        for (int dx = -3; dx <= 3; ++dx) {
            hits += colour(p.at(static_cast<int>(std::lround(centre.x)) + dx,
                                static_cast<int>(std::lround(centre.y)) + dy))
                        ? 1
                        : 0;
        }
    }
    return hits >= 30;
}

// The HID worker's lines in every runtime-perf log the program has written.
std::size_t hid_worker_lines(const fs::path& home) {
    std::size_t lines = 0;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(home, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!it->is_regular_file() || !name.starts_with("runtime-perf-") || !name.ends_with(".jsonl")) continue;
        std::ifstream file(it->path());
        for (std::string line; std::getline(file, line);)
            lines += line.find("\"hid.worker.") != std::string::npos ? 1 : 0;
    }
    return lines;
}

class MappingWindowRoadTest : public PicturedRoadTest {
protected:
    static void SetUpTestSuite() {
        start_suite(vokta::testing::tree_path(VOKTA_EXE), vokta::testing::tree_path(VOKTA_SCREENSHOTS),
                    "mapping_window");
    }

    std::optional<Picture> picture(const std::string& name, std::optional<platform::WindowId> window) {
        const fs::path file = pictures() / (name + ".png");
        if (!road().screenshot(file, window)) return std::nullopt;
        return read_png(file);
    }

    // Start, the profile (when asked), Play: the mapping window is open with the engine running.
    ::testing::AssertionResult session_playing(bool choose) {
        Step step = road().start_session();
        if (step && choose) step = road().choose_profile();
        if (step) step = road().play();
        if (step) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << step.error();
    }

    // A picture of the mapping window with no key held shows the tap's and the pad's markers
    // where the profile puts them (the page draws the profile once the main window handed it
    // over); markers are 30 pixels across at 360 pixels of short side, the pad's twice that.
    ::testing::AssertionResult markers_shown(const std::string& name) {
        bool tap = false;
        bool pad = false;
        const bool seen = eventually(
            [&] {
                auto p = picture(name, road().mapping_window());
                if (!p) return false;
                const double g = std::max(0.85, shorter_side(*p) / 360);
                tap = ring_at(*p, on_picture(*p, kTapAt), 15 * g, kTapGreen);
                pad = ring_at(*p, on_picture(*p, kPadCentre), 30 * g, kPadBlue);
                return tap && pad;
            },
            road().spec().step_timeout, 100ms);
        if (seen) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << name << ".png: tap marker " << tap << ", pad marker " << pad << "\n"
                                             << road().failure("");
    }

    // Holds the tap and pad keys (pressed again while the engine may still be loading) until a
    // picture of the mapping window shows the tap's contact in `trail`; keeps the last picture. A
    // press that lands late only draws the same contact again, in the same trail.
    ::testing::AssertionResult touches_shown(const std::string& name, const Colour& trail, Picture& shown) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            road().x().key_down(road().key(keys::kTap));
            road().x().key_down(road().key(keys::kPadUp));
            const bool seen = eventually(
                [&] {
                    auto p = picture(name, road().mapping_window());
                    if (!p) return false;
                    shown = std::move(*p);
                    return dot_at(shown, on_picture(shown, kTapAt), trail);
                },
                3s, 50ms);
            road().x().key_up(road().key(keys::kPadUp));
            road().x().key_up(road().key(keys::kTap));
            if (seen) return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the tap's contact never showed in " << name << ".png\n"
                                             << road().failure("");
    }

    // Alt+letter in the main window (`times` presses) until its picture shows `look`, kept as
    // ui-`name`.png; pressed again only where `again` says a second press adds nothing.
    ::testing::AssertionResult press_in_main(const char* letter, const std::string& name, const Look& look, Again again,
                                             int times = 1) {
        return reaches(
            "ui-" + name,
            [&] {
                for (int i = 0; i < times; ++i) road().press_chord("Alt_L", letter);
            },
            look, again);
    }

    // The open Settings dialog once Alt+letter changed what it shows (a tab or a choice in it).
    ::testing::AssertionResult in_settings(const char* letter, const std::string& name) {
        const auto before = road().picture_main();
        if (!before) return ::testing::AssertionFailure() << before.error();
        const Look changed{"the Settings dialog changed by Alt+" + std::string(letter),
                           [before = *before](const display::Picture& p) {
                               return dialog_open(p) && dialog_changed(before, p);
                           }};
        // A tab or a choice chosen twice is chosen once.
        return press_in_main(letter, name, changed, Again::while_not_shown);
    }
};

TEST_F(MappingWindowRoadTest, FancyTrailsOverTheMarkersAndNoWorkerPerfLinesWhileTheSwitchIsOff) {
    // Fresh storage: fancy trails, the performance switch off.
    ASSERT_TRUE(session_playing(true));
    ASSERT_TRUE(markers_shown("markers"));
    Picture shown;
    ASSERT_TRUE(touches_shown("fancy", kFancyTrail, shown));
    EXPECT_FALSE(dot_at(shown, on_picture(shown, kTapAt), kSimpleTrail));

    const auto stopped = road().stop_session();
    ASSERT_TRUE(stopped) << stopped.error();
    EXPECT_EQ(hid_worker_lines(road().home()), 0U) << road().failure("worker perf lines while the switch is off");
}

TEST_F(MappingWindowRoadTest, SimpleTrailsAndWorkerPerfLinesOnceTheSwitchIsOn) {
    const auto main = road().focus_main();
    ASSERT_TRUE(main) << main.error();
    // Settings, Advanced, Simple; About, five presses on the name unlock Diagnostics (its tab
    // joins the bar; presses once it is unlocked do nothing), closed.
    ASSERT_TRUE(press_in_main("o", "settings", dialog_look("the Settings dialog"), Again::while_not_shown));
    ASSERT_TRUE(in_settings("v", "advanced"));
    ASSERT_TRUE(in_settings("i", "simple"));
    ASSERT_TRUE(in_settings("b", "about"));
    const auto about = road().picture_main();
    ASSERT_TRUE(about) << about.error();
    const std::size_t tabs = tab_count(*about);
    const Look unlocked{"the Diagnostics tab in the navigation bar",
                        [tabs](const display::Picture& p) { return dialog_open(p) && tab_count(p) == tabs + 1; }};
    ASSERT_TRUE(press_in_main("u", "unlocked", unlocked, Again::while_not_shown, 5));
    ASSERT_TRUE(
        reaches("ui-closed", [&] { road().x().tap(road().key("Escape")); }, home_look(), Again::while_not_shown));
    const std::size_t diagnostics = tabs;  // the last tab
    const Look on_diagnostics{"the Diagnostics page", [diagnostics](const display::Picture& p) {
                                  return !dialog_open(p) && current_tab(p) == diagnostics;
                              }};
    ASSERT_TRUE(press_in_main("d", "diagnostics", on_diagnostics, Again::while_not_shown));
    // The switch turns off again on a second press: pressed once, and the page (still Diagnostics)
    // then shows it on.
    const auto off = road().picture_main();
    ASSERT_TRUE(off) << off.error();
    const Look switched{"the Diagnostics page after its runtime-perf switch",
                        [&](const display::Picture& p) { return on_diagnostics.shows(p) && p.rgb != off->rgb; }};
    ASSERT_TRUE(press_in_main("r", "perf-switch-on", switched, Again::never));
    ASSERT_TRUE(press_in_main("h", "home", home_look(), Again::while_not_shown));

    // The profile chosen before stays the panel's.
    ASSERT_TRUE(session_playing(false));
    ASSERT_TRUE(markers_shown("markers-again"));
    Picture shown;
    ASSERT_TRUE(touches_shown("simple", kSimpleTrail, shown));
    EXPECT_FALSE(dot_at(shown, on_picture(shown, kTapAt), kFancyTrail));

    const bool logged = eventually([&] { return hid_worker_lines(road().home()) > 0; }, road().spec().step_timeout,
                                   100ms);
    EXPECT_TRUE(logged) << road().failure("no worker perf lines while the switch is on");
    const auto stopped = road().stop_session();
    ASSERT_TRUE(stopped) << stopped.error();
}

TEST_F(MappingWindowRoadTest, TheProgramExitsCleanly) {
    const auto code = road().quit();
    ASSERT_TRUE(code.has_value()) << road().failure("the program did not exit after SIGTERM");
    EXPECT_EQ(*code, 0) << road().failure("the exit code");
}

}  // namespace
}  // namespace vokta::testing::road
