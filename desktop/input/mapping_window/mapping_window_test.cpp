#include "desktop/input/mapping_window/mapping_window.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "common/json/decode.hpp"
#include "common/log/testing.hpp"
#include "desktop/input/mapping_window/fake_shell.hpp"
#include "testing/case_names.hpp"

namespace vokta::mapping_window {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

class MappingWindow : public ::testing::Test {
protected:
    MappingWindow() { shell.windows["main"] = 1; }
    testing::FakeShell shell;
};

struct SizeCase {
    const char* name;
    double width;
    double height;
    friend void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }
};

class BadOpenSize : public MappingWindow, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(BadOpenSize, IsRefusedBeforeAnyWindowExists) {
    EXPECT_EQ(open(shell, {GetParam().width, GetParam().height}),
              std::unexpected(std::string("mapping_window_bad_size")));
    EXPECT_TRUE(shell.created.empty());
}

INSTANTIATE_TEST_SUITE_P(Sizes, BadOpenSize,
                         ::testing::Values(SizeCase{"zero_width", 0, 600}, SizeCase{"negative_height", 900, -1},
                                           SizeCase{"nan_width", nan, 600}, SizeCase{"infinite_height", 900, inf},
                                           SizeCase{"minus_infinite_width", -inf, 600}),
                         case_names::by_name);

TEST_F(MappingWindow, SecondOpenResizesAndFocusesTheSameWindow) {
    ASSERT_TRUE(open(shell, {900, 600}));
    ASSERT_EQ(shell.created.size(), 1u);
    const auto& made = shell.created[0];
    EXPECT_EQ(made.label, "mapping");
    EXPECT_EQ(made.title, "Vokta");
    EXPECT_EQ(made.url, "index.html");
    EXPECT_EQ(made.width, 900);
    EXPECT_EQ(made.min_width, 280);
    EXPECT_EQ(made.min_height, 280);
    EXPECT_EQ(made.background_color.red, 14);
    EXPECT_EQ(made.background_color.blue, 18);

    ASSERT_TRUE(open(shell, {1000, 700}));
    EXPECT_EQ(shell.created.size(), 1u);
    EXPECT_EQ(shell.sizes["mapping"], (std::pair<double, double>{1000, 700}));
    EXPECT_EQ(shell.focused, std::vector<std::string>{"mapping"});
}

TEST_F(MappingWindow, OpenFailureCarriesTheShellText) {
    shell.fail_create = true;
    EXPECT_EQ(open(shell, {900, 600}), std::unexpected(std::string("mapping_window_open_failed: no display")));
}

struct AspectCase {
    const char* name;
    double aspect;
    double scale;
    double logical_height;
    std::optional<double> width;  // none: refused
    friend void PrintTo(const AspectCase& c, std::ostream* os) { *os << c.name; }
};

class Resize : public MappingWindow, public ::testing::WithParamInterface<AspectCase> {};

TEST_P(Resize, KeepsTheHeightAndFitsTheWidthToTheContent) {
    const auto& c = GetParam();
    ASSERT_TRUE(open(shell, {800, c.logical_height}));
    shell.scale = c.scale;
    const auto resized = resize(shell, {c.aspect});
    if (!c.width) {
        EXPECT_EQ(resized, std::unexpected(std::string("mapping_window_bad_aspect")));
        return;
    }
    ASSERT_TRUE(resized);
    EXPECT_DOUBLE_EQ(shell.sizes["mapping"].first, *c.width);
    EXPECT_DOUBLE_EQ(shell.sizes["mapping"].second, c.logical_height);
}

INSTANTIATE_TEST_SUITE_P(Aspects, Resize,
                         ::testing::Values(AspectCase{"wide_at_150_percent", 2, 1.5, 600, 1144},
                                           AspectCase{"narrow", 0.5, 1, 600, 286},
                                           AspectCase{"tiny_aspect", 1e-9, 1, 600, 1},
                                           AspectCase{"zero_refused", 0, 1, 600, std::nullopt},
                                           AspectCase{"negative_refused", -1, 1, 600, std::nullopt},
                                           AspectCase{"infinite_refused", inf, 1, 600, std::nullopt},
                                           AspectCase{"nan_refused", nan, 1, 600, std::nullopt}),
                         case_names::by_name);

TEST_F(MappingWindow, ResizeAndCloseWithoutTheWindowAnswerNull) {
    EXPECT_TRUE(resize(shell, {2}));
    EXPECT_TRUE(close(shell));
    EXPECT_TRUE(shell.closed.empty());
}

TEST_F(MappingWindow, ArgumentsReadFromObjectOrArray) {
    EXPECT_EQ(json::decode_text<MappingWindowOpenArgs>(R"([900, 600])")->width, 900);
    EXPECT_EQ(json::decode_text<MappingWindowOpenArgs>(R"({"height": 1, "width": 2, "x": 0})")->width, 2);
    EXPECT_FALSE(json::decode_text<MappingWindowOpenArgs>(R"([900])"));
    EXPECT_FALSE(json::decode_text<MappingWindowResizeArgs>(R"({"aspect": "wide"})"));
}

// Which steps run for each destroyed label, in order.
struct DestroyedCase {
    const char* label;
    std::vector<std::string> steps;
    std::vector<std::string> closed;
    bool tells_main;
    friend void PrintTo(const DestroyedCase& c, std::ostream* os) { *os << c.label; }
};

class Destroyed : public MappingWindow, public ::testing::WithParamInterface<DestroyedCase> {};

TEST_P(Destroyed, RunsTheStopSequenceOfItsLabel) {
    const auto& c = GetParam();
    shell.windows["mapping"] = 2;
    std::vector<std::string> ran;
    const DestroyedSteps steps{
        [&] { ran.emplace_back("hid"); },
        [&](std::string_view reason) { ran.push_back("capture:" + std::string(reason)); },
        [&](std::string_view reason) { ran.push_back("native:" + std::string(reason)); },
        [&] { ran.emplace_back("probe"); },
        [&] { ran.emplace_back("cancel"); },
    };
    on_window_destroyed(shell, c.label, steps);
    EXPECT_EQ(ran, c.steps);
    EXPECT_EQ(shell.closed, c.closed);
    const auto told = shell.sent_events(window_event);
    ASSERT_EQ(told.size(), c.tells_main ? 1u : 0u);
    if (c.tells_main) {
        EXPECT_EQ(told[0].to, "main");
        EXPECT_EQ(told[0].payload, R"({"event":"destroyed"})");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Labels, Destroyed,
    ::testing::Values(
        DestroyedCase{"main", {"hid", "cancel"}, {"mapping"}, false},
        DestroyedCase{"mapping", {"hid", "capture:window-destroyed", "native:window-destroyed", "cancel"}, {}, true},
        DestroyedCase{"native-probe", {"hid", "cancel", "probe"}, {}, false},
        DestroyedCase{"other", {"hid", "cancel"}, {}, false}),
    [](const auto& param_info) { return case_names::identifier(param_info.param.label); });

TEST_F(MappingWindow, FailedMainEventIsOnlyLogged) {
    log::testing::CapturedLog log;
    shell.fail_emits = true;
    on_window_destroyed(shell, "mapping", {});
    const auto warned = log.find_containing("emit mapping-window event failed: ");
    ASSERT_TRUE(warned);
    EXPECT_EQ(warned->level, log::Level::Warn);
}

}  // namespace
}  // namespace vokta::mapping_window
