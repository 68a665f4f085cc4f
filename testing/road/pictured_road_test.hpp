#pragma once
// A suite of real-window tests on one road booted for all of them, with a folder for its
// pictures in the build tree; at the end the program's whole output is kept beside the pictures
// (a failure's message keeps only its tail).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "testing/display/screenshot.hpp"
#include "testing/road/road.hpp"
#include "testing/road/window_look.hpp"

namespace vokta::testing::road {

// What a step waits for on pictures of the main window: `what` names it in a failure.
struct Look {
    std::string what;
    std::function<bool(const display::Picture&)> shows;
};

// The looks more than one suite waits for.
inline Look home_look() {
    return {"Home with no dialog over it", [](const display::Picture& p) {
                return !dialog_open(p) && current_tab(p) == std::optional<std::size_t>(0);
            }};
}
inline Look dialog_look(std::string what) {
    return {std::move(what), [](const display::Picture& p) { return dialog_open(p); }};
}
// A language chosen in the open Settings dialog: the navigation bar's labels under it moved.
inline Look language_look(display::Picture before) {
    return {"the Settings dialog in the other language", [before = std::move(before)](const display::Picture& p) {
                return dialog_open(p) && labels_moved(before, p);
            }};
}

// Whether a step's key may be pressed again: only a key whose second press changes nothing once
// the first has landed, and then only while the window does not show what the step waits for.
enum class Again { never, while_not_shown };

// Pictures of a road's main window kept in a folder: taken, waited on until they settle, and
// waited on until they show what a key brought about.
class RoadPictures {
public:
    RoadPictures(Road& road, std::filesystem::path folder) : road_(road), folder_(std::move(folder)) {}

    // The main window's picture as PNG bytes (the encoder writes equal pixels to equal bytes).
    std::optional<std::string> shot(const std::string& name) {
        const std::filesystem::path file = folder_ / (name + ".png");
        if (!road_.screenshot(file)) return std::nullopt;
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The main window once three pictures in a row are alike: the page has drawn what the last
    // key asked for.
    ::testing::AssertionResult settled(const std::string& name) {
        using namespace std::chrono_literals;
        std::optional<std::string> last;
        int alike = 0;
        const bool steady = eventually(
            [&] {
                auto now = shot(name);
                if (!now) return false;
                alike = last && *now == *last ? alike + 1 : 0;
                last = std::move(now);
                return alike >= 2;
            },
            road_.spec().step_timeout, 100ms);
        if (steady) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the main window never settled for " << name << ".png\n"
                                             << road_.failure("");
    }

    // The main window once three pictures in a row are alike and show `look`; the last picture
    // is kept as `name`.png, also when the deadline passes without it.
    ::testing::AssertionResult shows(const std::string& name, const Look& look) {
        return wait_for(name, look, [] {}, Again::never);
    }

    // `press` once, then `shows`; with Again::while_not_shown pressed again each kPatience while
    // the window does not show `look`.
    template <class Press>
    ::testing::AssertionResult reaches(const std::string& name, Press press, const Look& look,
                                       Again again = Again::never) {
        press();
        return wait_for(name, look, press, again);
    }
    ::testing::AssertionResult alt(const char* letter, const std::string& name, const Look& look,
                                   Again again = Again::never) {
        return reaches(name, [&] { road_.press_chord("Alt_L", letter); }, look, again);
    }

    // Alt+`letter` in the open Settings dialog picks a language (pressed again while the labels
    // have not moved: the same language twice is one choice).
    ::testing::AssertionResult language(const char* letter, const std::string& name) {
        auto before = road_.picture_main();
        if (!before) return ::testing::AssertionFailure() << before.error();
        return alt(letter, name, language_look(std::move(*before)), Again::while_not_shown);
    }

    // A page answers a key within this long; an idempotent key is pressed again after it.
    static constexpr std::chrono::milliseconds kPatience{4000};

private:
    ::testing::AssertionResult wait_for(const std::string& name, const Look& look, const std::function<void()>& press,
                                        Again again) {
        using namespace std::chrono_literals;
        std::optional<display::Picture> last;
        int alike = 0;
        auto pressed = std::chrono::steady_clock::now();
        const bool seen = eventually(
            [&] {
                auto now = road_.picture_main();
                if (!now) return false;
                const bool same = last && now->rgb == last->rgb;
                last = std::move(*now);
                if (!look.shows(*last)) {
                    alike = 0;
                    if (again == Again::while_not_shown && std::chrono::steady_clock::now() - pressed >= kPatience) {
                        press();
                        pressed = std::chrono::steady_clock::now();
                    }
                    return false;
                }
                alike = same ? alike + 1 : 0;
                return alike >= 2;
            },
            road_.spec().step_timeout, 100ms);
        if (last) (void)display::save_png(*last, folder_ / (name + ".png"));
        if (seen) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << name << ".png: " << look.what << " never showed"
                                             << (last && dialog_open(*last) ? " (a dialog is open)" : "") << "\n"
                                             << road_.failure("");
    }

    Road& road_;
    std::filesystem::path folder_;
};

class PicturedRoadTest : public ::testing::Test {
protected:
    // From the suite's SetUpTestSuite: `test` names its folder below `screenshots`.
    static void start_suite(std::string program, const std::filesystem::path& screenshots, std::string_view test) {
        start_suite(road_spec(std::move(program)), screenshots, test);
    }
    static void start_suite(RoadSpec spec, const std::filesystem::path& screenshots, std::string_view test) {
        boot_for_suite(std::move(spec), road_, boot_failure_);
        auto folder = display::screenshot_folder(screenshots, test);
        if (folder) pictures_ = new std::filesystem::path(*folder);
    }
    static void TearDownTestSuite() {
        if (road_ != nullptr && pictures_ != nullptr)
            std::ofstream(*pictures_ / "program-output.txt") << road_->output();
        delete road_;
        road_ = nullptr;
        delete boot_failure_;
        boot_failure_ = nullptr;
        delete pictures_;
        pictures_ = nullptr;
    }
    void SetUp() override {
        if (road_ == nullptr) FAIL() << "the program did not boot: " << (boot_failure_ ? *boot_failure_ : "");
        ASSERT_NE(pictures_, nullptr) << "no screenshots folder";
    }

    Road& road() { return *road_; }
    const std::filesystem::path& pictures() const { return *pictures_; }

    // The picture helpers of RoadPictures on the suite's road and folder.
    RoadPictures pictured() { return RoadPictures(road(), pictures()); }
    std::optional<std::string> shot(const std::string& name) { return pictured().shot(name); }
    ::testing::AssertionResult settled(const std::string& name) { return pictured().settled(name); }
    ::testing::AssertionResult shows(const std::string& name, const Look& look) { return pictured().shows(name, look); }
    template <class Press>
    ::testing::AssertionResult reaches(const std::string& name, Press press, const Look& look,
                                       Again again = Again::never) {
        return pictured().reaches(name, std::move(press), look, again);
    }
    ::testing::AssertionResult alt(const char* letter, const std::string& name, const Look& look,
                                   Again again = Again::never) {
        return pictured().alt(letter, name, look, again);
    }
    ::testing::AssertionResult language(const char* letter, const std::string& name) {
        return pictured().language(letter, name);
    }

    static constexpr std::chrono::milliseconds kPatience = RoadPictures::kPatience;

private:
    static inline Road* road_ = nullptr;
    static inline std::string* boot_failure_ = nullptr;
    static inline std::filesystem::path* pictures_ = nullptr;
};

}  // namespace vokta::testing::road
