#include "common/log/filter.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "testing/case_names.hpp"

namespace vokta::log {
namespace {

constexpr std::optional<Level> kOff = std::nullopt;

struct ThresholdCase {
    const char* name;
    std::string text;
    std::string target;
    std::optional<Level> expected;
    friend void PrintTo(const ThresholdCase& c, std::ostream* os) { *os << c.name; }
};

class LevelFilterThreshold : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(LevelFilterThreshold, ParsesAndPicksTheLevelForTheTarget) {
    const auto filter = LevelFilter::parse(GetParam().text);
    ASSERT_TRUE(filter) << GetParam().text;
    EXPECT_EQ(filter->threshold(GetParam().target), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LevelFilterThreshold,
    ::testing::Values(
        ThresholdCase{"empty_text_means_error", "", "vokta_lib", Level::Error},
        ThresholdCase{"only_empty_directives", " , ,", "vokta_lib", Level::Error},
        ThresholdCase{"level_alone", "info", "vokta_lib", Level::Info},
        ThresholdCase{"level_in_any_case", "DeBuG", "vokta_lib", Level::Debug},
        ThresholdCase{"whitespace_around", "  warn  ", "vokta_lib", Level::Warn},
        ThresholdCase{"empty_directive_between_commas", "info,,trace", "x", Level::Trace},
        ThresholdCase{"target_is_a_plain_prefix", "info,vokta_lib=debug", "vokta_lib_extra", Level::Debug},
        ThresholdCase{"target_covers_submodules", "info,vokta_lib=debug", "vokta_lib::runtime_engine", Level::Debug},
        ThresholdCase{"unmatched_target_takes_default", "info,vokta_lib=debug", "vokta_pal", Level::Info},
        ThresholdCase{"no_default_means_error", "vokta_lib=trace", "vokta_pal", Level::Error},
        ThresholdCase{"longest_match_wins", "info,vokta=warn,vokta_lib::runtime_engine=trace",
                      "vokta_lib::runtime_engine::io_trace", Level::Trace},
        ThresholdCase{"longest_match_wins_in_any_order", "vokta_lib::runtime_engine=trace,vokta=warn,info",
                      "vokta_lib::runtime_engine::io_trace", Level::Trace},
        ThresholdCase{"shorter_match_for_other_targets", "info,vokta=warn,vokta_lib::runtime_engine=trace",
                      "vokta_lib::ui", Level::Warn},
        ThresholdCase{"whitespace_inside_target_directive", " vokta_lib = Debug ", "vokta_lib", Level::Debug},
        ThresholdCase{"later_directive_for_same_target_wins", "a=info,a=trace", "a", Level::Trace},
        ThresholdCase{"off_alone", "off", "vokta_lib", kOff},
        ThresholdCase{"off_for_one_target", "info,noisy=off", "noisy::inner", kOff},
        ThresholdCase{"off_leaves_other_targets", "info,noisy=off", "quiet", Level::Info}),
    case_names::by_name);

struct InvalidCase {
    const char* name;
    std::string text;
    friend void PrintTo(const InvalidCase& c, std::ostream* os) { *os << c.name; }
};

class LevelFilterInvalid : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(LevelFilterInvalid, RejectsTheWholeText) {
    EXPECT_FALSE(LevelFilter::parse(GetParam().text).has_value()) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LevelFilterInvalid,
    ::testing::Values(InvalidCase{"unknown_level", "verbose"}, InvalidCase{"long_form_of_warn", "warning"},
                      InvalidCase{"unknown_second_directive", "info,loud"}, InvalidCase{"empty_target", "=debug"},
                      InvalidCase{"blank_target", " = debug"}, InvalidCase{"empty_level", "vokta_lib="},
                      InvalidCase{"blank_level", "vokta_lib=  "}, InvalidCase{"two_equals_signs", "a=b=c"},
                      InvalidCase{"unknown_level_for_target", "info,vokta_lib=debugx"},
                      InvalidCase{"empty_last_directive", "info,vokta_lib=debug,="}),
    case_names::by_name);

TEST(LevelFilter, EnabledLetsThroughTheThresholdAndAbove) {
    const auto filter = LevelFilter::parse("info,noisy=off,chatty=trace");
    ASSERT_TRUE(filter);
    EXPECT_FALSE(filter->enabled(Level::Debug, "vokta_lib"));
    EXPECT_TRUE(filter->enabled(Level::Info, "vokta_lib"));
    EXPECT_TRUE(filter->enabled(Level::Error, "vokta_lib"));
    EXPECT_FALSE(filter->enabled(Level::Error, "noisy"));
    EXPECT_TRUE(filter->enabled(Level::Trace, "chatty"));
    EXPECT_TRUE(LevelFilter{}.enabled(Level::Error, "x"));
    EXPECT_FALSE(LevelFilter{}.enabled(Level::Warn, "x"));
}

struct EnvCase {
    const char* name;
    std::optional<std::string> value;
    std::string_view fallback;
    std::string target;
    std::optional<Level> expected;
    friend void PrintTo(const EnvCase& c, std::ostream* os) { *os << c.name; }
};

class LevelFilterFromEnv : public ::testing::TestWithParam<EnvCase> {};

TEST_P(LevelFilterFromEnv, UsesAValidValueElseTheFallback) {
    const LevelFilter filter = LevelFilter::from_env_or(GetParam().value, GetParam().fallback);
    EXPECT_EQ(filter.threshold(GetParam().target), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LevelFilterFromEnv,
    ::testing::Values(EnvCase{"unset_uses_fallback", std::nullopt, "warn", "x", Level::Warn},
                      EnvCase{"valid_value_wins", "trace", "warn", "x", Level::Trace},
                      EnvCase{"invalid_value_uses_fallback", "loud", "warn", "x", Level::Warn},
                      EnvCase{"blank_value_uses_fallback", " ", "warn", "x", Level::Warn},
                      EnvCase{"desktop_default", std::nullopt, kDesktopDefaultFilter, "vokta_lib", Level::Info},
                      EnvCase{"driver_helper_default", std::nullopt, kDriverHelperDefaultFilter,
                              "vokta_driver_helper::usb", Level::Debug},
                      EnvCase{"driver_helper_default_elsewhere", std::nullopt, kDriverHelperDefaultFilter, "vokta_pal",
                              Level::Info},
                      EnvCase{"cli_default", std::nullopt, kCliDefaultFilter, "vokta_pal::adb", Level::Debug}),
    case_names::by_name);

}  // namespace
}  // namespace vokta::log
