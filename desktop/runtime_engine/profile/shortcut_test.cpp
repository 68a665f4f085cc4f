#include "desktop/runtime_engine/profile/shortcut.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/runtime_engine/profile/enum_codec.hpp"
#include "desktop/runtime_engine/profile/test_support.hpp"

namespace vokta::runtime_engine::profile {
namespace {

using test_support::json_of;

struct IdCase {
    std::string key_name;
    std::string modifier;
    bool is_simultaneous;
    std::string expected;
};

TEST(ShortcutId, CombinesKeyAndModifier) {
    const std::vector<IdCase> cases = {
        {"KEYCODE_W", "KEYCODE_SHIFT_LEFT", false, "KEYCODE_SHIFT_LEFT+KEYCODE_W"},
        {"KEYCODE_W", "KEYCODE_SHIFT_LEFT", true, "KEYCODE_SHIFT_LEFT&KEYCODE_W"},
        {"KEYCODE_SHIFT_LEFT", "KEYCODE_W", true, "KEYCODE_SHIFT_LEFT&KEYCODE_W"},
        {"KEYCODE_F10", "KEYCODE_F1", true, "KEYCODE_F1&KEYCODE_F10"},
        {"KEYCODE_F1", "KEYCODE_F10", true, "KEYCODE_F1&KEYCODE_F10"},
        {"KEYCODE_F10", "KEYCODE_F1", false, "KEYCODE_F1+KEYCODE_F10"},
        {"KEYCODE_A", "", true, "KEYCODE_A"},
        {"KEYCODE_A", "", false, "KEYCODE_A"},
        {"", "", false, ""},
        // Bytes compare unsigned: a byte above 0x7F sorts after every ASCII letter.
        {"\xC3\xA9", "a", true, "a&\xC3\xA9"},
    };
    for (const IdCase& c : cases) {
        EXPECT_EQ(shortcut_id(c.key_name, c.modifier, c.is_simultaneous), c.expected)
            << c.key_name << " / " << c.modifier << " / " << c.is_simultaneous;
    }
}

TEST(ShortcutId, IgnoresTheTriggerType) {
    const Shortcut sync{"KEYCODE_Q", "KEYCODE_ALT_LEFT", true, TriggerType::Sync};
    Shortcut held = sync;
    held.trigger_type = TriggerType::Long;
    EXPECT_EQ(shortcut_id(sync), "KEYCODE_ALT_LEFT&KEYCODE_Q");
    EXPECT_EQ(shortcut_id(held), shortcut_id(sync));
}

TEST(ShortcutRecord, DecodesObjectAndPositionalForms) {
    const Shortcut full{"KEYCODE_A", "", false, TriggerType::Long};
    EXPECT_EQ(json::decode<Shortcut>(
                  json_of(R"({"keyName":"KEYCODE_A","modifier":"","isSimultaneous":false,"triggerType":"Long"})")),
              full);
    EXPECT_EQ(json::decode<Shortcut>(json_of(R"(["KEYCODE_A","",false,"Long"])")), full);
    EXPECT_EQ(json::decode<Shortcut>(json_of(R"(["KEYCODE_A"])")),
              (Shortcut{"KEYCODE_A", "", false, TriggerType::Sync}));
    EXPECT_EQ(json::decode<Shortcut>(json_of("{}")), Shortcut{});
    EXPECT_EQ(json::decode<Shortcut>(json_of(R"({"triggerType":{"Short":null}})"))->trigger_type, TriggerType::Short);
}

TEST(ShortcutRecord, RefusesWrongKinds) {
    struct Case {
        const char* text;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"null", "invalid type: null, expected struct Shortcut"},
        {R"({"keyName":null})", "invalid type: null, expected a string"},
        {R"({"isSimultaneous":1})", "invalid type: integer `1`, expected a boolean"},
        {R"({"triggerType":"long"})", "unknown variant `long`, expected one of `Sync`, `Short`, `Long`"},
        {R"({"triggerType":3})", "invalid type: integer `3`, expected string or map"},
        {R"(["KEYCODE_A","",false,"Sync",1])", "invalid length 5, expected fewer elements in array"},
    };
    for (const Case& c : cases) {
        const auto decoded = json::decode<Shortcut>(json_of(c.text));
        ASSERT_FALSE(decoded) << c.text;
        EXPECT_EQ(decoded.error().message, c.message) << c.text;
    }
}

TEST(PositionRecord, TakesAnyNumberAndNothingElse) {
    EXPECT_EQ(json::decode<Position>(json_of(R"({"x":12})")), (Position{12.0, 0.0}));
    EXPECT_EQ(json::decode<Position>(json_of("[-3.25, 101]")), (Position{-3.25, 101.0}));
    EXPECT_EQ(json::decode<Position>(json_of("{}")), Position{});
    const auto text_x = json::decode<Position>(json_of(R"({"x":"12"})"));
    ASSERT_FALSE(text_x);
    EXPECT_EQ(text_x.error().message, R"(invalid type: string "12", expected f64)");
}

}  // namespace
}  // namespace vokta::runtime_engine::profile
