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

    // The view's tab opened, its settled picture kept as `view`-`language`.png, which shows the
    // view's notice.
    ::testing::AssertionResult view_picture(const View& view, const std::string& language) {
        if (const auto opened = road().open_tab(view.tab); !opened) return ::testing::AssertionFailure() << opened.error();
        const std::string name = view.name + "-" + language;
        if (auto steady = settled(name); !steady) return steady;
        const auto picture = road().picture_main();
        if (!picture) return ::testing::AssertionFailure() << picture.error();
        if (const unsigned seen = widest(*picture, view.colour); seen < view.width) {
            return ::testing::AssertionFailure() << name << ".png shows no notice that " << view.what << " (its widest stretch in the notice's colour is "
                                                 << seen << " px)\n" << road().failure("");
        }
        return ::testing::AssertionSuccess();
    }

    // The first picture of the main window after Alt+K that differs from `before`.
    std::optional<display::Picture> first_change(const display::Picture& before) {
        std::optional<display::Picture> first;
        for (int attempt = 0; attempt < 5 && !first; ++attempt) {
            road().press_chord("Alt_L", "k");
            // looked at without a pause: the first moment lasts as long as the offer takes
            eventually([&] {
                auto now = road().picture_main();
                if (now && now->rgb != before.rgb) first = std::move(*now);
                return first.has_value();
            }, kPatience, 0ms);
        }
        return first;
    }

    // On the Phone app page, Pair (Alt+K): the dialog's first moment, before the code is there to
    // scan, kept as pairing-`language`.png; the settled dialog shows the code. Here the offer
    // often answers before the first paint, so the dialog is opened again (Escape closes it)
    // until its first picture is one without the code.
    ::testing::AssertionResult pairing_picture(const std::string& language) {
        if (const auto opened = road().open_tab(kPhoneAppTab); !opened) return ::testing::AssertionFailure() << opened.error();
        if (auto steady = settled("phone-app-" + language); !steady) return steady;
        for (int opening = 0; opening < kOpenings; ++opening) {
            const auto before = road().picture_main();
            if (!before) return ::testing::AssertionFailure() << before.error();
            const auto first = first_change(*before);
            if (!first) return ::testing::AssertionFailure() << "Alt+K opened no pairing dialog\n" << road().failure("");
            const bool coded = eventually([&] {
                const auto now = road().picture_main();
                return now && white_pixels(*now) >= kCodeWhite;
            }, road().spec().step_timeout, 100ms);
            if (!coded) return ::testing::AssertionFailure() << "the pairing dialog never showed a code\n" << road().failure("");
            if (auto steady = settled("pairing-later-" + language); !steady) return steady;
            const bool preparing = white_pixels(*first) < kCodeWhite;
            if (preparing) {
                if (const auto saved = display::save_png(*first, pictures() / ("pairing-" + language + ".png")); !saved) {
                    return ::testing::AssertionFailure() << saved.error().text;
                }
            }
            if (auto closed = changes("phone-app-again-" + language, [&] { road().x().tap(road().key("Escape")); });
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

TEST_F(OfflineRoadTest, TheOfflineViewsInEnglish) {
    ASSERT_TRUE(offline_views("en"));
}

TEST_F(OfflineRoadTest, TheOfflineViewsInChinese) {
    // Settings (on its Appearance tab), 中, closed.
    ASSERT_TRUE(alt("o", "settings"));
    ASSERT_TRUE(alt("c", "chinese"));
    ASSERT_TRUE(changes("settings-closed", [&] { road().x().tap(road().key("Escape")); }));
    ASSERT_TRUE(offline_views("zh-Hans"));
}

TEST_F(OfflineRoadTest, TheProgramExitsCleanly) {
    const auto code = road().quit();
    ASSERT_TRUE(code.has_value()) << road().failure("the program did not exit after SIGTERM");
    EXPECT_EQ(*code, 0) << road().failure("the exit code");
}

}  // namespace
}  // namespace vokta::testing::road
