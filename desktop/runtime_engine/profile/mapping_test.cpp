#include "desktop/runtime_engine/profile/mapping.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/runtime_engine/profile/test_support.hpp"
#include "testing/case_names.hpp"

namespace vokta::runtime_engine::profile {
namespace {

using test_support::json_of;
using test_support::key;

std::optional<Mapping> entry(std::string_view text) { return Mapping::from_value(json_of(text)); }

template <class Record>
Record decoded_as(std::string_view text) {
    const auto mapping = entry(text);
    if (!mapping || !std::holds_alternative<Record>(mapping->record)) {
        ADD_FAILURE() << "not decoded as the expected kind: " << text;
        return Record{};
    }
    return std::get<Record>(mapping->record);
}

TEST(MappingEntry, EachTagSelectsItsKind) {
    const std::vector<std::pair<const char*, MapperKind>> cases = {
        {"Tap", MapperKind::Tap},
        {"Dpad", MapperKind::Dpad},
        {"Aiming", MapperKind::Aiming},
        {"FreeLook", MapperKind::FreeLook},
        {"SimpleSwipe", MapperKind::SimpleSwipe},
        {"Macro", MapperKind::Macro},
        {"Recoil", MapperKind::Recoil},
    };
    for (const auto& [tag, kind] : cases) {
        const auto mapping = entry(std::string(R"({"mappingType":")") + tag + R"("})");
        ASSERT_TRUE(mapping) << tag;
        EXPECT_EQ(mapping->kind(), kind) << tag;
        EXPECT_EQ(static_cast<int>(mapping->kind()), static_cast<int>(mapping->record.index()));
    }
}

struct LeftOutCase {
    const char* name;
    const char* text;
    friend void PrintTo(const LeftOutCase& c, std::ostream* os) { *os << c.name; }
};

class LeftOutEntries : public ::testing::TestWithParam<LeftOutCase> {};

TEST_P(LeftOutEntries, GiveNothing) { EXPECT_FALSE(entry(GetParam().text)) << GetParam().text; }

INSTANTIATE_TEST_SUITE_P(
    MappingEntry, LeftOutEntries,
    ::testing::Values(
        // Not a tagged object.
        LeftOutCase{"number", "5"}, LeftOutCase{"bare_tag_string", R"("Tap")"}, LeftOutCase{"null", "null"},
        LeftOutCase{"empty_object", "{}"}, LeftOutCase{"empty_list", "[]"}, LeftOutCase{"tag_in_list", R"(["Tap"])"},
        LeftOutCase{"object_without_tag", R"({"description":"x"})"},
        LeftOutCase{"lower_case_tag", R"({"mappingType":"tap"})"},
        LeftOutCase{"upper_case_tag", R"({"mappingType":"TAP"})"},
        LeftOutCase{"tag_with_space", R"({"mappingType":" Tap"})"}, LeftOutCase{"integer_tag", R"({"mappingType":0})"},
        LeftOutCase{"null_tag", R"({"mappingType":null})"},
        LeftOutCase{"object_tag", R"({"mappingType":{"Tap":null}})"},
        // A member of a wrong JSON type.
        LeftOutCase{"string_duration", R"({"mappingType":"Tap","duration":"5"})"},
        LeftOutCase{"null_id", R"({"mappingType":"Tap","id":null})"},
        LeftOutCase{"null_shortcut", R"({"mappingType":"Tap","shortcut":null})"},
        LeftOutCase{"map_of_shortcuts", R"({"mappingType":"Tap","shortcuts":{}})"},
        LeftOutCase{"null_in_shortcuts", R"({"mappingType":"Tap","shortcuts":[null]})"},
        LeftOutCase{"string_position_x", R"({"mappingType":"Tap","position":{"x":"12"}})"},
        LeftOutCase{"three_number_position", R"({"mappingType":"Tap","position":[1, 2, 3]})"},
        LeftOutCase{"integer_sync_release_switch", R"({"mappingType":"Tap","syncReleaseWhileLongPress":0})"},
        // Enumerations: exact spellings, or a one-member object with null.
        LeftOutCase{"lower_case_mode", R"({"mappingType":"Tap","mode":"sync"})"},
        LeftOutCase{"integer_mode", R"({"mappingType":"Tap","mode":1})"},
        LeftOutCase{"mode_object_with_value", R"({"mappingType":"Tap","mode":{"Sync":1}})"},
        LeftOutCase{"empty_mode_object", R"({"mappingType":"Tap","mode":{}})"},
        LeftOutCase{"mode_object_with_two_members", R"({"mappingType":"Tap","mode":{"Sync":null,"Long":null}})"},
        LeftOutCase{"mode_in_list", R"({"mappingType":"Tap","mode":["Sync"]})"},
        LeftOutCase{"lower_case_trigger_type", R"({"mappingType":"Tap","shortcut":{"triggerType":"sync"}})"},
        LeftOutCase{"lower_case_swipe_direction", R"({"mappingType":"SimpleSwipe","direction":"fixedToFixed"})"},
        LeftOutCase{"unknown_swipe_mode", R"({"mappingType":"SimpleSwipe","mode":"Hold"})"},
        LeftOutCase{"unknown_recenter_mode", R"({"mappingType":"Aiming","recenterMode":"Off"})"},
        LeftOutCase{"null_recenter_mode", R"({"mappingType":"FreeLook","recenterMode":null})"},
        LeftOutCase{"integer_change_radius_shortcut", R"({"mappingType":"Dpad","changeRadiusShortcut":5})"},
        LeftOutCase{"null_dpad_up", R"({"mappingType":"Dpad","up":null})"},
        LeftOutCase{"string_sensitivity", R"({"mappingType":"Aiming","sensitivity":"x"})"},
        LeftOutCase{"string_has_boundary", R"({"mappingType":"Aiming","hasBoundary":"true"})"},
        // Recoil integers: no fraction or exponent, within 32 bits.
        LeftOutCase{"point_zero_frequency", R"({"mappingType":"Recoil","frequency":30.0})"},
        LeftOutCase{"frequency_above_32_bits", R"({"mappingType":"Recoil","frequency":3000000000})"},
        LeftOutCase{"frequency_below_32_bits", R"({"mappingType":"Recoil","frequency":-2147483649})"},
        LeftOutCase{"exponent_frequency", R"({"mappingType":"Recoil","frequency":3e1})"},
        LeftOutCase{"fraction_in_levels", R"({"mappingType":"Recoil","levels":[1, 2.5]})"},
        LeftOutCase{"point_zero_in_levels", R"({"mappingType":"Recoil","levels":[1, 2.0]})"},
        LeftOutCase{"frequencies_above_32_bits", R"({"mappingType":"Recoil","frequencies":[2147483648]})"},
        LeftOutCase{"integer_levels", R"({"mappingType":"Recoil","levels":1})"}),
    case_names::by_name);

TEST(MappingEntry, DecodeListKeepsTheGoodEntriesInOrder) {
    const auto list = json_of(R"([
        {"mappingType":"Tap","id":"first"},
        {"mappingType":"Tap","id":"bad duration","duration":"5"},
        5, "Tap", null, {},
        {"mappingType":"tap","id":"lower case"},
        {"id":"untagged"},
        {"mappingType":0},
        {"mappingType":"Dpad","id":"second"},
        {"mappingType":"Macro","shortcut":7},
        {"mappingType":"Tap","id":"third"}
    ])");
    const auto mappings = Mapping::decode_list(list.get<std::vector<json::Value>>());
    ASSERT_EQ(mappings.size(), 4u);
    EXPECT_EQ(std::get<TapMapping>(mappings[0].record).id, "first");
    EXPECT_EQ(std::get<DpadMapping>(mappings[1].record).id, "second");
    EXPECT_EQ(mappings[2].kind(), MapperKind::Macro);
    EXPECT_EQ(std::get<TapMapping>(mappings[3].record).id, "third");
}

TEST(MappingEntry, TagOnlyEntriesTakeEveryDefault) {
    const auto tap = decoded_as<TapMapping>(R"({"mappingType":"Tap"})");
    EXPECT_EQ(tap.id, "");
    EXPECT_TRUE(tap.shortcuts.empty());
    EXPECT_EQ(tap.position, (Position{0.0, 0.0}));
    EXPECT_EQ(tap.shortcut, (Shortcut{"", "", false, TriggerType::Sync}));
    EXPECT_EQ(tap.mode, TapMode::Sync);
    EXPECT_EQ(tap.interval, 0.0);
    EXPECT_EQ(tap.duration, 0.0);
    EXPECT_FALSE(tap.sync_release_while_long_press);

    const auto dpad = decoded_as<DpadMapping>(R"({"mappingType":"Dpad"})");
    EXPECT_EQ(dpad.arc_amplitude_min, 1.0);
    EXPECT_EQ(dpad.arc_amplitude_max, 3.0);
    EXPECT_FALSE(dpad.change_radius_shortcut);
    EXPECT_EQ(dpad.frequency, 0.0);
    EXPECT_EQ(dpad.up, Shortcut{});

    const auto swipe = decoded_as<SimpleSwipeMapping>(R"({"mappingType":"SimpleSwipe"})");
    EXPECT_EQ(swipe.direction, SwipeDirection::FixedToFixed);
    EXPECT_EQ(swipe.mode, SwipeMode::Instant);
    EXPECT_EQ(swipe.end, (Position{0.0, 0.0}));

    const auto aiming = decoded_as<AimingMapping>(R"({"mappingType":"Aiming"})");
    EXPECT_EQ(aiming.sensitivity, (Position{0.0, 0.0}));
    EXPECT_EQ(aiming.recenter_mode, RecenterMode::Default);
    EXPECT_FALSE(aiming.has_boundary);
    EXPECT_FALSE(aiming.auto_release);

    const auto free_look = decoded_as<FreeLookMapping>(R"({"mappingType":"FreeLook"})");
    EXPECT_EQ(free_look.recenter_mode, RecenterMode::Default);
    EXPECT_EQ(free_look.enter_delay, 0.0);

    const auto recoil = decoded_as<RecoilMapping>(R"({"mappingType":"Recoil"})");
    EXPECT_EQ(recoil.levels, std::vector<std::int32_t>{1});
    EXPECT_EQ(recoil.frequencies, std::vector<std::int32_t>{15});
    EXPECT_EQ(recoil.frequency, 15);
    EXPECT_TRUE(recoil.enable_shake);
    EXPECT_FALSE(recoil.override_sensitivity);
    EXPECT_EQ(recoil.sensitivity, (Position{1.0, 1.0}));
    EXPECT_TRUE(recoil.enable_scroll_change_level);
}

// Every member given, to hold each key's exact spelling.
TEST(MappingEntry, TapReadsEveryMember) {
    const auto tap = decoded_as<TapMapping>(R"({"mappingType":"Tap","id":"t1",
        "shortcuts":[{"keyName":"KEYCODE_J"}],"position":[10,20.5],
        "shortcut":{"keyName":"KEYCODE_J","modifier":"KEYCODE_CTRL_LEFT","isSimultaneous":true,
                    "triggerType":"Short"},
        "mode":{"Interval":null},"interval":16.5,"duration":40,"syncReleaseWhileLongPress":true,
        "description":"ignored","isShow":true,"isSyncPos":false})");
    const TapMapping expected{"t1",
                              {Shortcut{"KEYCODE_J", "", false, TriggerType::Sync}},
                              Position{10.0, 20.5},
                              Shortcut{"KEYCODE_J", "KEYCODE_CTRL_LEFT", true, TriggerType::Short},
                              TapMode::Interval,
                              16.5,
                              40.0,
                              true};
    EXPECT_EQ(tap, expected);
}

TEST(MappingEntry, DpadReadsEveryMember) {
    const auto dpad = decoded_as<DpadMapping>(R"({"mappingType":"Dpad","id":"d",
        "shortcuts":[["KEYCODE_W"]],"position":{"x":20,"y":70},"angle":45,"radius":12,
        "minStepSize":5,"maxStepSize":30,"frequency":60,
        "up":["KEYCODE_W"],"down":["KEYCODE_S"],"left":["KEYCODE_A"],"right":["KEYCODE_D"],
        "releaseDelay":25,"enableRadiusChange":true,"changeRadiusShortcut":["KEYCODE_SHIFT_LEFT"],
        "radiusOffsetValue":-4,"holdToChangeRadius":true,"enableHumanLikeMovement":true,
        "randomOffset":0.5,"enableJitter":true,"jitterAmplitude":1.5,"jitterPeriodMs":120,
        "arcAmplitudeMin":0,"arcAmplitudeMax":0,"offset":{"x":3,"y":3}})");
    const DpadMapping expected{"d",
                               {key("KEYCODE_W")},
                               Position{20.0, 70.0},
                               45.0,
                               12.0,
                               5.0,
                               30.0,
                               60.0,
                               key("KEYCODE_W"),
                               key("KEYCODE_S"),
                               key("KEYCODE_A"),
                               key("KEYCODE_D"),
                               25.0,
                               true,
                               key("KEYCODE_SHIFT_LEFT"),
                               -4.0,
                               true,
                               true,
                               0.5,
                               true,
                               1.5,
                               120.0,
                               0.0,
                               0.0};
    EXPECT_EQ(dpad, expected);
    EXPECT_FALSE(
        decoded_as<DpadMapping>(R"({"mappingType":"Dpad","changeRadiusShortcut":null})").change_radius_shortcut);
}

TEST(MappingEntry, SimpleSwipeReadsEveryMember) {
    const auto swipe = decoded_as<SimpleSwipeMapping>(R"({"mappingType":"SimpleSwipe",
        "id":"s","shortcuts":[],"position":[50,50],"shortcut":["KEYCODE_E"],
        "direction":"MouseOffset","mode":{"HoldThenSwipe":null},"start":[1,2],"end":[3,4],
        "offset":[-5,6],"duration":150})");
    const SimpleSwipeMapping expected{"s",
                                      {},
                                      Position{50.0, 50.0},
                                      key("KEYCODE_E"),
                                      SwipeDirection::MouseOffset,
                                      SwipeMode::HoldThenSwipe,
                                      Position{1.0, 2.0},
                                      Position{3.0, 4.0},
                                      Position{-5.0, 6.0},
                                      150.0};
    EXPECT_EQ(swipe, expected);
}

TEST(MappingEntry, AimingAndFreeLookReadEveryMember) {
    const auto aiming = decoded_as<AimingMapping>(R"({"mappingType":"Aiming","id":"a",
        "shortcuts":[["BUTTON_SECONDARY"]],"position":[60,40],"shortcut":["BUTTON_SECONDARY"],
        "radius":30,"hasBoundary":true,"sensitivity":[1.5,2],"recenterMode":"Nonstop",
        "recenterDelay":80,"autoRelease":true,"autoReleaseDelay":900})");
    const AimingMapping expected_aiming{"a",
                                        {key("BUTTON_SECONDARY")},
                                        Position{60.0, 40.0},
                                        key("BUTTON_SECONDARY"),
                                        30.0,
                                        true,
                                        Position{1.5, 2.0},
                                        RecenterMode::Nonstop,
                                        80.0,
                                        true,
                                        900.0};
    EXPECT_EQ(aiming, expected_aiming);

    const auto free_look = decoded_as<FreeLookMapping>(R"({"mappingType":"FreeLook","id":"f",
        "shortcuts":[],"position":[70,30],"shortcut":["KEYCODE_ALT_LEFT"],"radius":20,
        "hasBoundary":true,"sensitivity":[1,1],"recenterMode":{"Stop":null},"recenterDelay":5,
        "enterDelay":30,"exitDelay":45,"autoRelease":true})");
    const FreeLookMapping expected_free_look{"f",
                                             {},
                                             Position{70.0, 30.0},
                                             key("KEYCODE_ALT_LEFT"),
                                             20.0,
                                             true,
                                             Position{1.0, 1.0},
                                             RecenterMode::Stop,
                                             5.0,
                                             30.0,
                                             45.0};
    EXPECT_EQ(free_look, expected_free_look);
}

TEST(MappingEntry, RecoilReadsEveryMemberAndKeepsExplicitEmptiness) {
    const auto recoil = decoded_as<RecoilMapping>(R"({"mappingType":"Recoil","id":"r",
        "shortcuts":[],"position":[1,1],"shortcut":["KEYCODE_R"],"fireShortcut":["BUTTON_PRIMARY"],
        "levels":[-2147483648, 0, 2147483647],"frequencies":[],"frequency":30,"enableShake":false,
        "overrideSensitivity":true,"sensitivity":[0.5,0.25],"enableScrollChangeLevel":false})");
    const RecoilMapping expected{"r",
                                 {},
                                 Position{1.0, 1.0},
                                 key("KEYCODE_R"),
                                 key("BUTTON_PRIMARY"),
                                 {-2147483647 - 1, 0, 2147483647},
                                 {},
                                 30,
                                 false,
                                 true,
                                 Position{0.5, 0.25},
                                 false};
    EXPECT_EQ(recoil, expected);
}

TEST(MappingEntry, EnumerationObjectFormEqualsTheString) {
    for (const char* mode : {R"("Long")", R"({"Long":null})"}) {
        EXPECT_EQ(decoded_as<TapMapping>(std::string(R"({"mappingType":"Tap","mode":)") + mode + "}").mode,
                  TapMode::Long)
            << mode;
    }
}

}  // namespace
}  // namespace vokta::runtime_engine::profile
