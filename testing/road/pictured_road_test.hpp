#pragma once
// A suite of real-window tests on one road booted for all of them, with a folder for its
// pictures in the build tree; at the end the program's whole output is kept beside the pictures
// (a failure's message keeps only its tail).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "testing/display/screenshot.hpp"
#include "testing/road/road.hpp"

namespace vokta::testing::road {

// Pictures of a road's main window kept in a folder: taken, waited on until they settle, and
// taken around a key.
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
        const bool steady = eventually([&] {
            auto now = shot(name);
            if (!now) return false;
            alike = last && *now == *last ? alike + 1 : 0;
            last = std::move(now);
            return alike >= 2;
        }, road_.spec().step_timeout, 100ms);
        if (steady) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the main window never settled for " << name << ".png\n"
                                             << road_.failure("");
    }

    // `press` (pressed again while the page may have missed it) until the main window's picture
    // changes, then until it settles; the settled picture is kept as `name`.png.
    template <class Press>
    ::testing::AssertionResult changes(const std::string& name, Press press) {
        using namespace std::chrono_literals;
        auto before = shot("before-" + name);
        if (!before) return ::testing::AssertionFailure() << "no picture of the main window";
        for (int attempt = 0; attempt < 5; ++attempt) {
            press();
            const bool changed = eventually([&] {
                auto now = shot(name);
                return now && *now != *before;
            }, kPatience, 50ms);
            if (changed) return settled(name);
        }
        return ::testing::AssertionFailure() << name << ": the key changed nothing\n" << road_.failure("");
    }
    ::testing::AssertionResult alt(const char* letter, const std::string& name) {
        return changes(name, [&] { road_.press_chord("Alt_L", letter); });
    }

    // A page answers a key within this long, or the key is pressed again.
    static constexpr std::chrono::milliseconds kPatience{4000};

private:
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
        if (road_ != nullptr && pictures_ != nullptr) std::ofstream(*pictures_ / "program-output.txt") << road_->output();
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
    template <class Press>
    ::testing::AssertionResult changes(const std::string& name, Press press) {
        return pictured().changes(name, std::move(press));
    }
    ::testing::AssertionResult alt(const char* letter, const std::string& name) { return pictured().alt(letter, name); }

    static constexpr std::chrono::milliseconds kPatience = RoadPictures::kPatience;

private:
    static inline Road* road_ = nullptr;
    static inline std::string* boot_failure_ = nullptr;
    static inline std::filesystem::path* pictures_ = nullptr;
};

}  // namespace vokta::testing::road
