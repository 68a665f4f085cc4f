#include "driver-helper/recovery_state.hpp"

#include <gtest/gtest.h>

#include "common/json/decode.hpp"
#include "driver-helper/recovery_points.hpp"

namespace vokta::driver_helper {
namespace {

common::SystemTime at(std::string_view rfc3339) { return common::parse_rfc3339(rfc3339).value(); }

DeviceInterface adb_interface() {
    DeviceInterface original;
    original.instance_id = "USB\\VID_18D1&PID_4EE7&MI_01\\6&2C9E3F1&0&0001";
    original.hardware_ids = {"USB\\VID_18D1&PID_4EE7&MI_01"};
    original.current_service = "usbccgp";
    original.vid = "18D1";
    return original;
}

TEST(StateFileName, EveryOtherCharacterBecomesOneUnderscore) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"USB\\VID_18D1&PID_2D01&MI_00\\7&2A3B4C5D&0&0000", "USB_VID_18D1_PID_2D01_MI_00_7_2A3B4C5D_0_0000.json"},
        {"a.b_c-d {e} f", "a.b_c-d__e__f.json"},
        {"x\xC3\xA9y\xF0\x9F\x98\x80", "x_y_.json"},  // two- and four-byte characters: one "_" each
    };
    for (const auto& [id, name] : cases) EXPECT_EQ(bind::state_file_name(id), name) << id;
}

TEST(SavedAt, SixDigitYearWithNanosecondsAndAnyOffsetReadBack) {
    EXPECT_EQ(format_saved_at(at("2026-12-14T18:15:28.1234567Z")), "+002026-12-14T18:15:28.123456700Z");
    const std::pair<std::string_view, std::optional<std::string_view>> reads[] = {
        {"+002026-12-14T18:15:28.123456700Z", "2026-12-14T18:15:28.1234567Z"},
        {"2026-12-14T19:15:28+01:00", "2026-12-14T18:15:28Z"},
        {"+012026-12-14T18:15:28Z", std::nullopt},
        {"2026-12-14T18:15:28", std::nullopt},  // no offset
    };
    for (const auto& [text, instant] : reads) {
        EXPECT_EQ(parse_saved_at(text), instant ? std::optional(at(*instant)) : std::nullopt) << text;
    }
}

TEST(SavedStateFile, IsPrettyJsonInKeyOrderWithSortedMetadataAndReadsBackTheSame) {
    SavedState state = SavedState::make(adb_interface(), at("2026-12-14T18:15:28.1234567Z"));
    state.generated_inf_path = "C:\\scratch\\vokta.inf";
    state.recovery_metadata = json::parse(R"({"packageSource":"cloud","deviceName":"Pixel"})").value();
    json::sort_keys(*state.recovery_metadata);
    const std::string text = bind::encode_state(state).value();
    EXPECT_EQ(text, R"({
  "schema_version": 1,
  "saved_at": "+002026-12-14T18:15:28.123456700Z",
  "instance_id": "USB\\VID_18D1&PID_4EE7&MI_01\\6&2C9E3F1&0&0001",
  "original": {
    "instance_id": "USB\\VID_18D1&PID_4EE7&MI_01\\6&2C9E3F1&0&0001",
    "hardware_ids": [
      "USB\\VID_18D1&PID_4EE7&MI_01"
    ],
    "compatible_ids": [],
    "class": null,
    "class_guid": null,
    "current_service": "usbccgp",
    "current_inf": null,
    "friendly_name": null,
    "manufacturer": null,
    "vid": "18D1",
    "pid": null,
    "mi": null,
    "parent_instance_id": null,
    "class_code": null,
    "subclass": null,
    "protocol": null,
    "function_label": null,
    "is_composite_parent": false,
    "safety_flags": {
      "is_composite_parent": false,
      "is_hub": false,
      "is_hid_input": false,
      "is_mass_storage": false,
      "already_winusb": false
    },
    "recommendation": "unknown"
  },
  "installed_oem_inf": null,
  "generated_inf_path": "C:\\scratch\\vokta.inf",
  "recovery_metadata": {
    "deviceName": "Pixel",
    "packageSource": "cloud"
  }
})");
    const auto read = bind::decode_state(text);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(bind::encode_state(*read).value(), text);
}

TEST(SavedStateFile, DecodeErrorsNameTheFieldAndOptionalKeysMayBeAbsent) {
    const auto empty = bind::decode_state("{}");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().code, "state_decode");
    EXPECT_NE(empty.error().message.find("schema_version"), std::string::npos) << empty.error().message;
    EXPECT_NE(
        bind::decode_state("{\n\"schema_version\": 1,\n\"saved_at\": \"yesterday\"}").error().message.find("line 3"),
        std::string::npos);

    const auto minimal = bind::decode_state(
        R"({"schema_version":7,"saved_at":"2026-12-14T18:15:28Z","instance_id":"x","original":{"instance_id":"x",)"
        R"("hardware_ids":[],"compatible_ids":[],"dossier":{"z":1,"a":2}},"extra":true})");
    ASSERT_TRUE(minimal) << minimal.error().message;
    EXPECT_EQ(minimal->schema_version, 7u);
    EXPECT_FALSE(minimal->installed_oem_inf);
    EXPECT_FALSE(minimal->recovery_metadata);
    EXPECT_NE(bind::encode_state(*minimal).value().find("\"dossier\": {\n      \"a\": 2,\n      \"z\": 1\n    }"),
              std::string::npos)
        << "a dossier read back is kept, its keys sorted";
}

TEST(RecoveryPointEntry, MetadataTextsAndTheHardwareIdFallback) {
    struct Case {
        std::string_view metadata;  // empty: none
        std::vector<std::string> hardware_ids;
        std::optional<std::string> hardware_id;
        std::optional<std::string> package_source;
    };
    const Case cases[] = {
        {R"({"targetHardwareId":"USB\\VID_1&PID_2","packageSource":"cache"})", {"x"}, "USB\\VID_1&PID_2", "cache"},
        {R"({"targetHardwareId":5,"packageSource":["cache"]})",
         {"ACPI\\X", "usb\\vid_18d1&pid_1"},
         "usb\\vid_18d1&pid_1",
         std::nullopt},
        {R"(["packageSource"])", {"ACPI\\X"}, std::nullopt, std::nullopt},
        {"", {"USB\\Vid_1"}, "USB\\Vid_1", std::nullopt},
    };
    for (const Case& c : cases) {
        DeviceInterface original = adb_interface();
        original.hardware_ids = c.hardware_ids;
        SavedState state = SavedState::make(original, at("2026-12-14T18:15:28Z"));
        if (!c.metadata.empty()) state.recovery_metadata = json::parse(c.metadata).value();
        const RecoveryPointEntry entry = bind::recovery_point_entry(state, "f.json");
        EXPECT_EQ(entry.hardware_id, c.hardware_id) << c.metadata;
        EXPECT_EQ(entry.package_source, c.package_source) << c.metadata;
        EXPECT_EQ(entry.original_service, "usbccgp");
        EXPECT_FALSE(entry.has_change);
    }
}

TEST(RecoveryPointEntry, NewestFirstWithoutATimeLastAndTiesInListingOrder) {
    const auto entry = [](std::string file, std::optional<std::string> saved_at) {
        RecoveryPointEntry e;
        e.state_file = std::move(file);
        e.saved_at = std::move(saved_at);
        return e;
    };
    std::vector<RecoveryPointEntry> entries{entry("none", std::nullopt),
                                            entry("old", "+002026-01-01T00:00:00.000000000Z"),
                                            entry("new1", "+002026-12-14T18:15:29.000000000Z"),
                                            entry("new2", "+002026-12-14T18:15:29.000000000Z")};
    bind::sort_recovery_points(entries);
    std::vector<std::string> order;
    for (const auto& e : entries) order.push_back(e.state_file);
    EXPECT_EQ(order, (std::vector<std::string>{"new1", "new2", "old", "none"}));
}

}  // namespace
}  // namespace vokta::driver_helper
