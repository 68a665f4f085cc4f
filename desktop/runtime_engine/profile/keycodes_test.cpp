#include "desktop/runtime_engine/profile/keycodes.hpp"

#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "common/json/decode.hpp"

namespace vokta::runtime_engine::profile::keycodes {
namespace {

struct ScanCase {
    std::uint8_t scan;
    bool e0;
    const char* code;  // nullptr: not in the table
    const char* key_name;
    std::uint8_t hid_usage;
};

TEST(KeyTable, FindsKeysByScanKey) {
    const std::vector<ScanCase> cases = {
        {28, false, "Enter", "KEYCODE_ENTER", 40},
        {28, true, "NumpadEnter", "KEYCODE_NUMPAD_ENTER", 88},
        {29, false, "ControlLeft", "KEYCODE_CTRL_LEFT", 224},
        {29, true, "ControlRight", "KEYCODE_CTRL_RIGHT", 228},
        {56, false, "AltLeft", "KEYCODE_ALT_LEFT", 226},
        {56, true, "AltRight", "KEYCODE_ALT_RIGHT", 230},
        {72, false, "Numpad8", "KEYCODE_NUMPAD_8", 96},
        {72, true, "ArrowUp", "KEYCODE_DPAD_UP", 82},
        {83, true, "Delete", "KEYCODE_FORWARD_DEL", 76},
        {91, true, "MetaLeft", "KEYCODE_META_LEFT", 227},
        {17, false, "KeyW", "KEYCODE_W", 26},
        {11, false, "Digit0", "KEYCODE_0", 39},
        {88, false, "F12", "KEYCODE_F12", 69},
        {1, false, "Escape", "KEYCODE_ESCAPE", 41},
        {83, false, nullptr, nullptr, 0},  // the keypad's decimal point
        {17, true, nullptr, nullptr, 0},
        {0, false, nullptr, nullptr, 0},
    };
    const KeyTable& table = shared_table();
    for (const ScanCase& c : cases) {
        const RawKey* key = table.find_by_scan_key(scan_key(c.scan, c.e0));
        if (c.code == nullptr) {
            EXPECT_EQ(key, nullptr) << int{c.scan} << " e0=" << c.e0;
            continue;
        }
        ASSERT_NE(key, nullptr) << c.code;
        EXPECT_EQ(key->code, c.code);
        EXPECT_EQ(key->key_name, c.key_name);
        EXPECT_EQ(key->hid_usage, c.hid_usage) << c.code;
    }
}

TEST(KeyTable, ScanKeyDropsBit7AndMarksE0) {
    EXPECT_EQ(scan_key(28, false), 0x001C);
    EXPECT_EQ(scan_key(28, true), 0xE01C);
    EXPECT_EQ(scan_key(0x9C, false), 0x001C);  // a break code finds its key
    EXPECT_EQ(shared_table().find_by_scan_key(0xE01C)->code, "NumpadEnter");
    EXPECT_EQ(shared_table().find_by_scan_key(0x101C), nullptr);
}

TEST(KeyTable, FindsMouseButtons) {
    const std::vector<std::tuple<std::uint8_t, const char*, std::uint8_t>> cases = {
        {0, "BUTTON_PRIMARY", 1}, {1, "BUTTON_TERTIARY", 4}, {2, "BUTTON_SECONDARY", 2},
        {3, "BUTTON_BACK", 8},    {4, "BUTTON_FORWARD", 16},
    };
    for (const auto& [button, name, bit] : cases) {
        const RawButton* found = shared_table().find_button(button);
        ASSERT_NE(found, nullptr) << int{button};
        EXPECT_EQ(found->key_name, name);
        EXPECT_EQ(found->hid_bit, bit);
    }
    EXPECT_EQ(shared_table().find_button(5), nullptr);
}

// The carried document against the rules its groups follow.
TEST(KeyTable, CarriesAllKeysInUsageOrder) {
    const auto raw = json::decode_text<RawTable>(embedded_document());
    ASSERT_TRUE(raw) << raw.error().to_string();
    ASSERT_EQ(raw->keys.size(), 89u);
    ASSERT_EQ(raw->mouse_buttons.size(), 5u);
    EXPECT_EQ(shared_table().keys().size(), 89u);  // no two keys share a scan key
    for (std::size_t i = 1; i < raw->keys.size(); ++i) {
        EXPECT_LT(raw->keys[i - 1].hid_usage, raw->keys[i].hid_usage) << raw->keys[i].code;
    }
    for (std::size_t i = 0; i < raw->mouse_buttons.size(); ++i) {
        EXPECT_EQ(raw->mouse_buttons[i].button, i);
    }

    const auto expect_key = [&](const std::string& code, std::uint8_t scan, const std::string& name,
                                std::uint8_t usage) {
        const RawKey* key = shared_table().find_by_scan_key(scan_key(scan, false));
        ASSERT_NE(key, nullptr) << code;
        EXPECT_EQ(key->code, code);
        EXPECT_EQ(key->key_name, name);
        EXPECT_EQ(key->hid_usage, usage) << code;
    };
    const std::uint8_t letter_scans[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                           49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    for (int i = 0; i < 26; ++i) {
        const std::string letter(1, static_cast<char>('A' + i));
        expect_key("Key" + letter, letter_scans[i], "KEYCODE_" + letter, static_cast<std::uint8_t>(4 + i));
    }
    for (int i = 0; i < 10; ++i) {
        const std::string digit = std::to_string((i + 1) % 10);
        expect_key("Digit" + digit, static_cast<std::uint8_t>(2 + i), "KEYCODE_" + digit,
                   static_cast<std::uint8_t>(30 + i));
    }
    for (int i = 0; i < 12; ++i) {
        const std::string f = "F" + std::to_string(i + 1);
        const int scan = i < 10 ? 59 + i : 87 + (i - 10);
        expect_key(f, static_cast<std::uint8_t>(scan), "KEYCODE_" + f, static_cast<std::uint8_t>(58 + i));
    }
    const std::uint8_t numpad_scans[10] = {79, 80, 81, 75, 76, 77, 71, 72, 73, 82};
    for (int i = 0; i < 10; ++i) {
        const std::string digit = std::to_string((i + 1) % 10);
        expect_key("Numpad" + digit, numpad_scans[i], "KEYCODE_NUMPAD_" + digit, static_cast<std::uint8_t>(89 + i));
    }
}

TEST(KeyTable, LabelsAreTheCaptionsOfTheWebApp) {
    const auto document = json::parse(embedded_document());
    ASSERT_TRUE(document);
    std::map<std::string, std::string> labels;
    for (const auto& key : (*document)["keys"]) {
        labels[key["code"].get<std::string>()] = key["label"].get<std::string>();
    }
    EXPECT_EQ(labels["Backslash"], "\\");
    EXPECT_EQ(labels["Quote"], "'");
    EXPECT_EQ(labels["Backquote"], "`");
    EXPECT_EQ(labels["ArrowRight"], "\u2192");
    EXPECT_EQ(labels["ArrowUp"], "\u2191");
    EXPECT_EQ(labels["Numpad0"], "Num0");
    EXPECT_EQ(labels["ControlRight"], "Ctr");
    EXPECT_EQ((*document)["mouseButtons"][1]["label"], "MMB");
}

TEST(KeyTable, DocumentRules) {
    const auto nulls = parse_table(
        R"({"keys":[{"code":"X","scan":5,"e0":false,"keyName":null,"hidUsage":null}],
            "mouseButtons":[]})");
    ASSERT_TRUE(nulls) << nulls.error().to_string();
    const RawKey* key = nulls->find_by_scan_key(5);
    ASSERT_NE(key, nullptr);
    EXPECT_FALSE(key->key_name);
    EXPECT_FALSE(key->hid_usage);

    const auto later_wins = parse_table(
        R"({"keys":[{"code":"First","scan":5,"e0":true},{"code":"Second","scan":133,"e0":true}],
            "mouseButtons":[{"button":1,"keyName":"A","hidBit":1},
                            {"button":1,"keyName":"B","hidBit":2}],"comment":"x"})");
    ASSERT_TRUE(later_wins) << later_wins.error().to_string();
    EXPECT_EQ(later_wins->keys().size(), 1u);
    EXPECT_EQ(later_wins->find_by_scan_key(0xE005)->code, "Second");
    EXPECT_EQ(later_wins->find_button(1)->key_name, "A");  // the first button of a number

    const std::vector<std::pair<const char*, const char*>> refused = {
        {R"({"keys":[{"code":"X","e0":false}],"mouseButtons":[]})", "missing field `scan`"},
        {R"({"keys":[{"code":"X","scan":300,"e0":false}],"mouseButtons":[]})",
         "invalid value: integer `300`, expected u8"},
        {R"({"keys":[]})", "missing field `mouseButtons`"},
        {R"({"keys":[],"keys":[],"mouseButtons":[]})", "duplicate field `keys`"},
        {R"({"keys":[],"mouseButtons":[{"button":0,"keyName":"A"}]})", "missing field `hidBit`"},
    };
    for (const auto& [text, message] : refused) {
        const auto table = parse_table(text);
        ASSERT_FALSE(table) << text;
        EXPECT_EQ(table.error().message, message) << text;
    }
}

TEST(KeyTable, FirstUseFromManyThreadsSharesOneTable) {
    std::vector<const KeyTable*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = &shared_table(); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const KeyTable* table : seen) {
        EXPECT_EQ(table, &shared_table());
    }
}

}  // namespace
}  // namespace vokta::runtime_engine::profile::keycodes
