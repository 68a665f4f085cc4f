#pragma once
// A suite of real-window tests on one road booted for all of them, with a folder for its
// pictures in the build tree; at the end the program's whole output is kept beside the pictures
// (a failure's message keeps only its tail).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>

#include "testing/display/screenshot.hpp"
#include "testing/road/road.hpp"

namespace vokta::testing::road {

class PicturedRoadTest : public ::testing::Test {
protected:
    // From the suite's SetUpTestSuite: `test` names its folder below `screenshots`.
    static void start_suite(std::string program, const std::filesystem::path& screenshots, std::string_view test) {
        boot_for_suite(std::move(program), road_, boot_failure_);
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

private:
    static inline Road* road_ = nullptr;
    static inline std::string* boot_failure_ = nullptr;
    static inline std::filesystem::path* pictures_ = nullptr;
};

}  // namespace vokta::testing::road
