// The real program as a new user first meets it, with the cloud out of reach and a machine
// without USB folders: pictures of Home and Profiles saying the service cannot be reached, the
// USB devices screen saying USB could not be read, and the pairing dialog in its first moment,
// each in English and in Simplified Chinese, kept in the build tree. One boot serves both
// languages: the second is chosen in Settings as a user would.
#include <gtest/gtest.h>

#include <umockdev.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "testing/road/pictured_road_test.hpp"
#include "testing/road/road.hpp"
#include "testing/tree_path.hpp"

namespace vokta::testing::road {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The navigation bar's tabs, left to right.
constexpr std::size_t kHomeTab = 0;
constexpr std::size_t kUsbTab = 1;
constexpr std::size_t kProfilesTab = 2;
constexpr std::size_t kPhoneAppTab = 4;

// What the program's USB listing says on a machine without the USB folders, and its cloud client
// when the service does not answer.
constexpr std::string_view kNoUsbFolders = "no USB device could be listed: /sys/bus/usb/devices";
constexpr std::string_view kNoCloud = "cloud service unreachable";

struct Rgb {
    int r, g, b;
};
Rgb rgb_at(const display::Picture& picture, unsigned x, unsigned y) {
    const std::uint32_t rgb = picture.at(x, y);
    return {static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xff), static_cast<int>(rgb & 0xff)};
}
// The interface's error colour, in which the notices saying the service cannot be reached are
// written (a disabled danger button's dim border is not).
bool error_ink(Rgb c) { return c.r > 180 && c.r - c.g > 90 && c.r - c.b > 90; }
// The frame of a warning banner, as the one saying USB cannot be read.
bool warning_frame(Rgb c) { return c.r > 120 && c.r > c.g && c.g - c.b > 30 && c.r - c.b > 60; }

// The widest stretch of one row that begins and ends on a pixel of the colour: a line of text or
// a frame's edge in it.
unsigned widest(const display::Picture& picture, bool (*colour)(Rgb)) {
    unsigned widest = 0;
    for (unsigned y = 0; y < picture.height; ++y) {
        std::optional<unsigned> first;
        unsigned last = 0;
        for (unsigned x = 0; x < picture.width; ++x) {
            if (!colour(rgb_at(picture, x, y))) continue;
            if (!first) first = x;
            last = x;
        }
        if (first) widest = std::max(widest, last - *first);
    }
    return widest;
}

// The pairing code's white square: a picture with fewer pixels of pure white shows no code.
std::size_t white_pixels(const display::Picture& picture) {
    std::size_t count = 0;
    for (unsigned y = 0; y < picture.height; ++y) {
        for (unsigned x = 0; x < picture.width; ++x) {
            const Rgb c = rgb_at(picture, x, y);
            count += c.r >= 250 && c.g >= 250 && c.b >= 250 ? 1 : 0;
        }
    }
    return count;
}
constexpr std::size_t kCodeWhite = 5000;
// Openings of the pairing dialog until one is pictured before its code is there.
constexpr int kOpenings = 10;

// A view of the main window and what must show in it.
struct View {
    std::size_t tab;
    std::string name;
    bool (*colour)(Rgb);
    unsigned width;  // the least width of a stretch in that colour
    std::string what;
};

// Home and Profiles: a line in the error colour saying the service cannot be reached; the USB
// screen: the warning banner across the page saying USB cannot be read.
const View kViews[] = {
    {kHomeTab, "home", error_ink, 300, "the service cannot be reached"},
    {kProfilesTab, "profiles", error_ink, 300, "the service cannot be reached"},
    {kUsbTab, "usb", warning_frame, 1000, "USB cannot be read"},
};

class OfflineRoadTest : public PicturedRoadTest {
protected:
    static void SetUpTestSuite() {
        // An empty test bed of the program's own: its /sys has no USB folders.
        testbed_ = umockdev_testbed_new();
        RoadSpec spec = road_spec(vokta::testing::tree_path(VOKTA_EXE));
        spec.plug_in_phone = false;
        start_suite(std::move(spec), vokta::testing::tree_path(VOKTA_SCREENSHOTS), "offline_road");
    }
    static void TearDownTestSuite() {
        PicturedRoadTest::TearDownTestSuite();
        if (testbed_ != nullptr) g_object_unref(testbed_);
        testbed_ = nullptr;
    }
    void SetUp() override {
        PicturedRoadTest::SetUp();
        if (HasFatalFailure()) return;
        const auto main = road().focus_main();
        ASSERT_TRUE(main) << main.error();
    }

    // The view's tab opened, its settled picture, which shows the view's notice (the notice
    // comes once the view's request has failed), kept as `view`-`language`.png.
    ::testing::AssertionResult view_picture(const View& view, const std::string& language) {
        if (const auto opened = road().open_tab(view.tab); !opened)
            return ::testing::AssertionFailure() << opened.error();
        const std::string name = view.name + "-" + language;
        return shows(name, {"the notice that " + view.what + " (a stretch of " + std::to_string(view.width) +
                                " px in its colour)",
                            [&](const display::Picture& p) {
                                return !dialog_open(p) && current_tab(p) == view.tab &&
                                       widest(p, view.colour) >= view.width;
                            }});
    }

    // The first picture of the main window after Alt+K that shows the pairing dialog. Alt+K is
    // pressed once: a second press while the dialog opens would open it anew.
    std::optional<display::Picture> first_change() {
        std::optional<display::Picture> first;
        road().press_chord("Alt_L", "k");
        // looked at without a pause: the first moment lasts as long as the offer takes
        eventually(
            [&] {
                auto now = road().picture_main();
                if (now && dialog_open(*now)) first = std::move(*now);
                return first.has_value();
            },
            road().spec().step_timeout, 0ms);
        return first;
    }

    // On the Phone app page, Pair (Alt+K): the dialog's first moment, before the code is there to
    // scan, kept as pairing-`language`.png; the settled dialog shows the code. Here the offer
    // often answers before the first paint, so the dialog is opened again (Escape closes it)
    // until its first picture is one without the code.
    ::testing::AssertionResult pairing_picture(const std::string& language) {
        if (const auto opened = road().open_tab(kPhoneAppTab); !opened)
            return ::testing::AssertionFailure() << opened.error();
        const Look phone_app{"the Phone app page with no dialog over it", [](const display::Picture& p) {
                                 return !dialog_open(p) && current_tab(p) == kPhoneAppTab;
                             }};
        if (auto steady = shows("phone-app-" + language, phone_app); !steady) return steady;
        for (int opening = 0; opening < kOpenings; ++opening) {
            const auto first = first_change();
            if (!first)
                return ::testing::AssertionFailure() << "Alt+K opened no pairing dialog\n" << road().failure("");
            const Look coded{"the pairing dialog with its code",
                             [](const display::Picture& p) { return dialog_open(p) && white_pixels(p) >= kCodeWhite; }};
            if (auto steady = shows("pairing-later-" + language, coded); !steady) return steady;
            const bool preparing = white_pixels(*first) < kCodeWhite;
            if (preparing) {
                if (const auto saved = display::save_png(*first, pictures() / ("pairing-" + language + ".png"));
                    !saved) {
                    return ::testing::AssertionFailure() << saved.error().text;
                }
            }
            // Escape again once the dialog is gone closes nothing; the next opening waits for this.
            if (auto closed = reaches(
                    "phone-app-again-" + language, [&] { road().x().tap(road().key("Escape")); }, phone_app,
                    Again::while_not_shown);
                !closed) {
                return closed;
            }
            if (preparing) return ::testing::AssertionSuccess();
        }
        // How long the first moment lasts is the offer's time, a few milliseconds here and more on
        // a loaded machine: a run that never caught it says so and takes no picture of it (the
        // moment itself is checked by the web app's tests).
        std::printf("note: in %d openings the pairing dialog's first picture always showed the code\n", kOpenings);
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult offline_views(const std::string& language) {
        for (const View& view : kViews) {
            if (auto shown = view_picture(view, language); !shown) return shown;
        }
        return pairing_picture(language);
    }

private:
    static inline UMockdevTestbed* testbed_ = nullptr;
};

TEST_F(OfflineRoadTest, TheProgramFindsNoUsbFoldersAndNoCloud) {
    for (const std::string_view said : {kNoUsbFolders, kNoCloud}) {
        const bool seen = eventually([&] { return road().output().find(said) != std::string::npos; },
                                     road().spec().step_timeout, kLookAgain);
        EXPECT_TRUE(seen) << road().failure("the program never said \"" + std::string(said) + "\"");
    }
}

TEST_F(OfflineRoadTest, TheOfflineViewsInEnglish) { ASSERT_TRUE(offline_views("en")); }

TEST_F(OfflineRoadTest, TheOfflineViewsInChinese) {
    // Settings (on its Appearance tab), 中, closed.
    ASSERT_TRUE(alt("o", "settings", dialog_look("the Settings dialog"), Again::while_not_shown));
    ASSERT_TRUE(language("c", "chinese"));
    const Look closed{"the window with no dialog over it", [](const display::Picture& p) { return !dialog_open(p); }};
    ASSERT_TRUE(
        reaches("settings-closed", [&] { road().x().tap(road().key("Escape")); }, closed, Again::while_not_shown));
    ASSERT_TRUE(offline_views("zh-Hans"));
}

TEST_F(OfflineRoadTest, TheProgramExitsCleanly) {
    const auto code = road().quit();
    ASSERT_TRUE(code.has_value()) << road().failure("the program did not exit after SIGTERM");
    EXPECT_EQ(*code, 0) << road().failure("the exit code");
}

}  // namespace
}  // namespace vokta::testing::road
