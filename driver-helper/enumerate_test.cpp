#include "driver-helper/enumerate.hpp"

#include <gtest/gtest.h>

#include "common/json/decode.hpp"
#include "driver-helper/envelope.hpp"
#include "testing/simulated_windows/machine_builder.hpp"

namespace vokta::driver_helper {
namespace {

namespace fixtures = testing::fixtures;
using testing::MachineBuilder;

NodeSetOpener opener(const MachineBuilder& machine) {
    return [nodes = machine.listed_nodes()]()
               -> std::expected<std::unique_ptr<platform::DeviceNodeSet>, platform::DeviceSetupError> {
        return std::make_unique<platform::NodeList>(nodes, 1);
    };
}

MachineBuilder whole_machine() {
    MachineBuilder machine;
    machine.nodes(fixtures::non_usb_nodes())
        .nodes(fixtures::composite_phone())
        .node(fixtures::single_function_device())
        .node(fixtures::hub())
        .node(fixtures::hid_keyboard())
        .node(fixtures::node_without_class());
    return machine;
}

std::vector<DeviceInterface> scan(const MachineBuilder& machine, std::vector<std::string> vids = {},
                                  std::vector<std::string> pids = {}) {
    auto records = enumerate::enumerate_interfaces(vids, pids, opener(machine));
    EXPECT_TRUE(records.has_value());
    return records.value_or(std::vector<DeviceInterface>{});
}

// The dossier as the answer writes it.
json::Value dossier_of(const DeviceInterface& record) { return json::encode(*record.dossier); }

std::vector<std::string> ids(const std::vector<DeviceInterface>& records) {
    std::vector<std::string> out;
    for (const auto& record : records) out.push_back(record.instance_id);
    return out;
}

TEST(Scan, UnfilteredListsOnlyInterfacesOfCompositeDevicesWithoutDeviceContext) {
    const auto records = scan(whole_machine());
    EXPECT_EQ(ids(records),
              (std::vector<std::string>{std::string(fixtures::phone_mtp_id), std::string(fixtures::phone_adb_id),
                                        "USB\\VID_046D&PID_C31C&MI_00\\7&3A1F2B&0&0000"}));
    for (const auto& record : records) {
        EXPECT_FALSE(record.is_composite_parent);
        ASSERT_TRUE(record.dossier);
        EXPECT_TRUE(dossier_of(record)["device_context"]["bcDevice"].is_null());
    }
    const auto& adb = records[1];
    EXPECT_EQ(dossier_of(adb)["device_context"]["windows_name"], "ADB Interface");
    EXPECT_TRUE(dossier_of(adb)["device_context"]["windows_mfg"].is_null());
    EXPECT_EQ(dossier_of(records[0])["device_context"]["windows_name"], "MTP");
}

TEST(Scan, FilteredByThePhoneAddsTheLockedParentAndItsContext) {
    for (const auto& [vid, pid] : {std::pair{"18d1", "4ee7"}, std::pair{"18D1", "4EE7"}}) {
        const auto records = scan(whole_machine(), {"2717", vid}, {pid});
        ASSERT_EQ(records.size(), 3u);
        const auto& parent = records[0];
        EXPECT_EQ(parent.instance_id, fixtures::phone_parent_id);
        EXPECT_TRUE(parent.is_composite_parent);
        EXPECT_EQ(parent.recommendation, InterfaceRecommendation::Locked);
        EXPECT_FALSE(parent.dossier);
        EXPECT_EQ(parent.friendly_name, "USB Composite Device");
        for (std::size_t i = 1; i < 3; ++i) {
            const json::Value context = dossier_of(records[i])["device_context"];
            EXPECT_EQ(context["bcDevice"], "0x0440");
            EXPECT_EQ(context["windows_name"], "Pixel 7");
            EXPECT_EQ(context["windows_mfg"], "Google, Inc.");
        }
    }
    EXPECT_TRUE(scan(whole_machine(), {"0x18d1"}).empty());
    EXPECT_TRUE(scan(whole_machine(), {"18d1"}, {"4ee8"}).empty());
}

TEST(Scan, DeviceLevelNodesByTheirClass) {
    const auto sfd = scan(whole_machine(), {"2341"});
    ASSERT_EQ(sfd.size(), 1u);
    EXPECT_FALSE(sfd[0].is_composite_parent);
    EXPECT_EQ(sfd[0].function_label, "Network / Modem");
    ASSERT_TRUE(sfd[0].dossier);
    EXPECT_EQ(dossier_of(sfd[0])["driver_kind"], "temporary_winusb_device");
    EXPECT_EQ(dossier_of(sfd[0])["target"]["hardware_id"], "USB\\VID_2341&PID_0043");
    EXPECT_TRUE(dossier_of(sfd[0])["target"]["mi"].is_null());
    EXPECT_TRUE(dossier_of(sfd[0])["selected_interface"]["interface_number"].is_null());
    EXPECT_EQ(dossier_of(sfd[0])["device_context"]["bcDevice"], "0x0001");

    const auto classless = scan(whole_machine(), {"1234"});
    ASSERT_EQ(classless.size(), 1u);
    EXPECT_TRUE(classless[0].is_composite_parent);
    EXPECT_TRUE(classless[0].safety_flags.is_composite_parent);
    EXPECT_EQ(classless[0].recommendation, InterfaceRecommendation::Locked);
    EXPECT_FALSE(classless[0].dossier);

    const auto hub = scan(whole_machine(), {"05e3"});
    ASSERT_EQ(hub.size(), 1u);
    EXPECT_TRUE(hub[0].safety_flags.is_hub);
    EXPECT_TRUE(hub[0].dossier) << "a hub gets a dossier too";
}

TEST(Scan, MatchesTheRecordedForm) {
    MachineBuilder machine;
    machine.nodes(fixtures::composite_phone());
    const auto records = scan(machine, {"18d1"}, {"4ee7"});
    ASSERT_EQ(records.size(), 3u);
    const std::string adb = json::encode_text(records[2]);
    EXPECT_EQ(adb,
              R"({"instance_id":"USB\\VID_18D1&PID_4EE7&MI_01\\6&2C9E3F1&0&0001",)"
              R"("hardware_ids":["USB\\VID_18D1&PID_4EE7&REV_0440&MI_01","USB\\VID_18D1&PID_4EE7&MI_01"],)"
              R"("compatible_ids":["USB\\Class_FF&SubClass_42&Prot_01","USB\\Class_FF&SubClass_42","USB\\Class_FF"],)"
              R"("class":null,"class_guid":null,"current_service":null,"current_inf":null,)"
              R"("friendly_name":"ADB Interface","manufacturer":null,"vid":"18D1","pid":"4EE7","mi":"01",)"
              R"("parent_instance_id":null,"class_code":"0xff","subclass":"0x42","protocol":"0x01",)"
              R"("function_label":"ADB","is_composite_parent":false,)"
              R"("safety_flags":{"is_composite_parent":false,"is_hub":false,"is_hid_input":false,)"
              R"("is_mass_storage":false,"already_winusb":false},"recommendation":"optional",)"
              R"("dossier":{"device_context":{"bcDevice":"0x0440","capabilities":["ADB"],)"
              R"("windows_mfg":"Google, Inc.","windows_name":"Pixel 7"},)"
              R"("driver_kind":"temporary_winusb_interface","os":{"arch":"amd64","name":"windows"},)"
              R"("request_kind":"driver_package_lookup","safety_flags":{"already_winusb":false,)"
              R"("is_composite_parent":false,"is_hid_input":false,"is_hub":false,"is_mass_storage":false},)"
              R"("schema_version":1,"selected_interface":{"class":"0xff","compatible_ids":)"
              R"(["USB\\Class_FF&SubClass_42&Prot_01","USB\\Class_FF&SubClass_42","USB\\Class_FF"],)"
              R"("current_driver_state":"needs_winusb_binding","current_service":null,"function_label":"ADB",)"
              R"("interface_number":1,"protocol":"0x01","subclass":"0x42"},"target":{"hardware_id":)"
              R"("USB\\VID_18D1&PID_4EE7&MI_01","match_scope":"interface","mi":"01","pid":"4EE7","vid":"18D1"},)"
              R"("template_version":"vokta-driver-temp-v1"}})");
    EXPECT_EQ(json::encode(records[2]).size(), 21u);
}

TEST(Scan, InterfaceDetailsFromTheNodesOwnProperties) {
    MachineBuilder machine;
    machine.node(fixtures::interface_with("0A", {"USB\\Class_FF&SubClass_42&Prot_03"}, "WinUsb"))
        .node(fixtures::interface_with("02", {"USB\\DevClass_06"}, std::nullopt));
    const auto records = scan(machine);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(records[0].safety_flags.already_winusb);
    EXPECT_EQ(records[0].recommendation, InterfaceRecommendation::Optional);
    EXPECT_EQ(dossier_of(records[0])["selected_interface"]["interface_number"], 10);
    EXPECT_EQ(dossier_of(records[0])["selected_interface"]["current_driver_state"], "already_winusb");
    EXPECT_EQ(records[0].function_label, "Fastboot");
    const json::Value classless = dossier_of(records[1])["selected_interface"];
    EXPECT_TRUE(classless["class"].is_null());
    EXPECT_TRUE(classless["function_label"].is_null());
    EXPECT_TRUE(dossier_of(records[1])["device_context"]["capabilities"].empty());
    EXPECT_FALSE(records[1].is_composite_parent) << "an interface is never a composite parent";
}

TEST(Scan, WalkErrorsAreSkippedAndOpenFailuresReported) {
    MachineBuilder machine;
    machine.enum_error(13).nodes(fixtures::composite_phone());
    EXPECT_EQ(scan(machine).size(), 2u);

    const NodeSetOpener failing =
        []() -> std::expected<std::unique_ptr<platform::DeviceNodeSet>, platform::DeviceSetupError> {
        return std::unexpected(platform::DeviceSetupError{0x80070005, "Access is denied. (0x80070005)"});
    };
    const auto failed = enumerate::enumerate_interfaces({}, {}, failing);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, "setupapi_failed");
    EXPECT_EQ(failed.error().message, "SetupDiGetClassDevsW: Access is denied. (0x80070005)");
    EXPECT_FALSE(failed.error().details);
    EXPECT_EQ(platform::format_hresult(0x80070005, std::nullopt), "0x80070005");
}

TEST(FindByInstanceId, FindsTheNodeInAnyCaseAndReportsAnUnknownIdAsGiven) {
    const MachineBuilder machine = whole_machine();
    const std::string lower = "usb\\vid_18d1&pid_4ee7&mi_01\\6&2c9e3f1&0&0001";
    const auto found = enumerate::find_by_instance_id(lower, opener(machine));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->instance_id, fixtures::phone_adb_id);
    EXPECT_EQ(dossier_of(*found)["device_context"]["bcDevice"], "0x0440") << "the filtered scan lends the context";

    const auto missing = enumerate::find_by_instance_id("USB\\VID_18d1&PID_4EE7&MI_05\\x", opener(machine));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, "not_found");
    EXPECT_EQ(missing.error().message, "no present device with InstanceId USB\\VID_18d1&PID_4EE7&MI_05\\x");
}

TEST(PropertyReaders, TextsEndAtNulAndBadUnitsBecomeReplacementCharacters) {
    const char16_t units[] = {u'a', 0xD800, u'b', 0xDC00, 0xD83D, 0xDE00, 0, u'z'};
    EXPECT_EQ(enumerate::wide_to_string(units, 8),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD\xF0\x9F\x98\x80");
    EXPECT_EQ(enumerate::wide_to_string(units, 1), "a");

    testing::NodeSpec spec = fixtures::interface_with("00", {"USB\\Class_06"}, std::nullopt);
    spec.registry["SPDRP_MFG"] = json::map_object({{"hex", "41004200430"}});   // odd: unreadable hex
    MachineBuilder bad;
    bad.node(spec);
    EXPECT_ANY_THROW((void)bad.listed_nodes());
    spec.registry["SPDRP_MFG"] = json::map_object({{"hex", "4100420043"}});   // "AB" and an odd byte
    spec.registry["SPDRP_COMPATIBLEIDS"] = json::map_object({{"hex", "4100000000004200"}});
    spec.registry["SPDRP_FRIENDLYNAME"] = "";
    spec.registry["SPDRP_DEVICEDESC"] = "Fallback name";
    MachineBuilder machine;
    machine.node(spec);
    const auto records = scan(machine);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].manufacturer, "AB");
    EXPECT_EQ(records[0].compatible_ids, (std::vector<std::string>{"A"}));
    EXPECT_EQ(records[0].friendly_name, "Fallback name");
}

}  // namespace
}  // namespace vokta::driver_helper
