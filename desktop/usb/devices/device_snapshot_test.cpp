#include "desktop/usb/devices/device_snapshot.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/json/decode.hpp"
#include "common/log/testing.hpp"
#include "pal/fake_usb_backend.hpp"

namespace vokta::devices {
namespace {

using vokta_pal::UsbCapability;
using vokta_pal::UsbDeviceInfo;

UsbDeviceInfo device(std::string platform_id, std::uint16_t vid, std::uint16_t pid, UsbCapability capability,
                     std::vector<std::uint8_t> classes = {}, std::optional<std::string> driver = std::nullopt) {
    auto out = vokta_pal::testing::make_device(vid, pid, std::move(platform_id), std::nullopt);
    out.capability = capability;
    std::uint8_t number = 0;
    for (const auto interface_class : classes) {
        vokta_pal::UsbInterfaceInfo interface;
        interface.interface_number = number++;
        interface.interface_class = interface_class;
        interface.hardware_id = "USB\\VID_0000&PID_0000&MI_0" + std::to_string(interface.interface_number);
        interface.current_driver = driver;
        out.interfaces.push_back(interface);
    }
    return out;
}

UsbDeviceInfo candidate(std::string id, std::uint16_t vid = 0x04E8, std::uint16_t pid = 0x6860,
                        std::optional<std::string> driver = std::nullopt) {
    return device(std::move(id), vid, pid, UsbCapability::AndroidCandidate, {0xFF}, std::move(driver));
}
UsbDeviceInfo accessory(std::string id) {
    return device(std::move(id), 0x18D1, 0x2D01, UsbCapability::AoaAccessory, {0xFF});
}

DeviceSnapshot build(const std::vector<UsbDeviceInfo>& devices, bool running = false,
                     const RejectedIndex* rejected = nullptr, Ch340Check ch340 = {}) {
    vokta_pal::testing::FakeUsbBackend backend;
    backend.on_enumerate = [&](int) { return devices; };
    return snapshot({backend, running, rejected, std::move(ch340)});
}

std::vector<std::string> phone_ids(const DeviceSnapshot& s) {
    std::vector<std::string> out;
    for (const auto& phone : s.phones) out.push_back(phone.platform_id);
    return out;
}

constexpr std::string_view kEmpty =
    R"({"state":"disconnected","phones":[],"bridges":[],"others":[],"primaryPlatformId":null,"deviceCount":0,"phoneCount":0})";

TEST(DeviceSnapshot, NoDevicesAndAFailedEnumerationBothGiveTheEmptyPicture) {
    EXPECT_EQ(json::encode_text(build({})), kEmpty);

    log::testing::CapturedLog captured;
    vokta_pal::testing::FakeUsbBackend backend;
    backend.on_enumerate = [](int) -> std::expected<std::vector<UsbDeviceInfo>, vokta_pal::UsbError> {
        return std::unexpected(vokta_pal::UsbError{vokta_pal::UsbErrorKind::Io, "Io", -1});
    };
    EXPECT_EQ(json::encode_text(snapshot({backend, true, nullptr, {}})), kEmpty);
    const auto warned = captured.find_containing("device enumeration failed: ");
    ASSERT_TRUE(warned);
    EXPECT_EQ(warned->level, log::Level::Warn);
}

// A listing that could not read every device tells the window why, beside what it listed.
TEST(DeviceSnapshot, CarriesWhatTheListingCouldNotRead) {
    vokta_pal::testing::FakeUsbBackend backend;
    backend.on_enumerate = [](int) { return std::vector<UsbDeviceInfo>{candidate("bus-001/addr-002")}; };
    backend.gaps.unopened = {{"Access", 1}};
    const auto denied = snapshot({backend, false, nullptr, {}});
    EXPECT_EQ(denied.phone_count, 1u);
    EXPECT_EQ(nlohmann::json::parse(json::encode_text(denied))["usbAccess"],
              nlohmann::json::parse(R"({"listed":1,"denied":1,"unopened":0,"folders":[],"nothingReadable":true})"));

    backend.on_enumerate = [](int) { return std::vector<UsbDeviceInfo>{}; };
    backend.gaps = {0, {}, {{"/dev/bus/usb", "No such file or directory"}}};
    EXPECT_EQ(
        json::encode_text(snapshot({backend, false, nullptr, {}})),
        std::string(kEmpty.substr(0, kEmpty.size() - 1)) +
            R"(,"usbAccess":{"listed":0,"denied":0,"unopened":0,"folders":[{"folder":"/dev/bus/usb","reason":"No such file or directory"}],"nothingReadable":true}})");
}

TEST(DeviceSnapshot, SortsDevicesByCapability) {
    const auto s = build(
        {device("bus-001/addr-001", 0x1A86, 0x7523, UsbCapability::Esp32Bridge), candidate("bus-001/addr-002"),
         device("bus-001/addr-003", 0x046D, 0xC52B, UsbCapability::Other, {3, 3, 8}), accessory("bus-001/addr-004"),
         device("bus-001/addr-005", 0x303A, 0x1001, UsbCapability::Esp32Bridge)});
    EXPECT_EQ(s.device_count, 5u);
    EXPECT_EQ(s.phone_count, 2u);
    EXPECT_EQ(phone_ids(s), (std::vector<std::string>{"bus-001/addr-004", "bus-001/addr-002"}));
    ASSERT_EQ(s.bridges.size(), 2u);
    EXPECT_EQ(s.bridges[0].role, BridgeRole::SerialUart);
    EXPECT_EQ(s.bridges[1].role, BridgeRole::NativeUsb);
    EXPECT_TRUE(s.bridges[1].serial_driver_ok);
    ASSERT_EQ(s.others.size(), 1u);
    EXPECT_EQ(s.others[0].interface_count, 3u);
    EXPECT_EQ(s.others[0].interface_classes, (std::vector<std::uint8_t>{3, 8}));
    EXPECT_EQ(s.others[0].name, "Logitech \u00B7 C52B");
}

TEST(DeviceSnapshot, OnlyABridgeIsDisconnected) {
    const auto s = build({device("bus-002/addr-003", 0x0403, 0x6001, UsbCapability::Esp32Bridge)});
    EXPECT_EQ(s.state, SnapshotState::Disconnected);
    EXPECT_EQ(s.device_count, 1u);
    EXPECT_EQ(s.phone_count, 0u);
    EXPECT_FALSE(s.primary_platform_id);
}

TEST(InterfaceRecommendation, FollowsTheClass) {
    const std::pair<std::uint8_t, InterfaceRecommendation> cases[] = {
        {0x06, InterfaceRecommendation::Recommended}, {0xFF, InterfaceRecommendation::Optional},
        {0x02, InterfaceRecommendation::Locked},      {0x0A, InterfaceRecommendation::Locked},
        {0x08, InterfaceRecommendation::Unknown},     {0x00, InterfaceRecommendation::Unknown}};
    for (const auto& [interface_class, expected] : cases) EXPECT_EQ(recommend_interface(interface_class), expected);
}

TEST(DeviceSnapshot, RecommendsTheFirstStillImageElseTheFirstVendorInterface) {
    const std::pair<std::vector<std::uint8_t>, std::optional<std::uint8_t>> cases[] = {
        {{0x06, 0xFF}, 0},       {{0xFF, 0x06}, 1},      {{0xFF}, 0},
        {{0x02, 0xFF, 0xFF}, 1}, {{0x02}, std::nullopt}, {{0x0A, 0x08}, std::nullopt},
        {{}, std::nullopt}};
    for (const auto& [classes, expected] : cases) {
        const auto s = build({device("p", 0x04E8, 0x6860, UsbCapability::AndroidCandidate, classes)});
        ASSERT_EQ(s.phones.size(), 1u);
        EXPECT_EQ(s.phones[0].recommended_interface, expected) << ::testing::PrintToString(classes);
    }
}

TEST(DeviceSnapshot, StateCountsPhonesOnly) {
    struct Case {
        std::vector<UsbDeviceInfo> devices;
        bool running;
        SnapshotState expected;
    };
    const Case cases[] = {
        {{}, true, SnapshotState::Disconnected},
        {{device("b", 0x303A, 0x1001, UsbCapability::Esp32Bridge)}, true, SnapshotState::Disconnected},
        {{candidate("a")}, false, SnapshotState::Unactivated},
        {{candidate("a"), accessory("b")}, false, SnapshotState::Ready},
        {{accessory("b")}, true, SnapshotState::Running},
        {{candidate("a")}, true, SnapshotState::Running},
    };
    for (const auto& c : cases) EXPECT_EQ(build(c.devices, c.running).state, c.expected) << c.devices.size();
}

TEST(DeviceSnapshot, PrimaryPhoneAndRejectedMarks) {
    const RejectedIndex rejected(std::map<RejectedIndex::Key, RejectedInfo>{
        {{0x04E8, 0x6860}, {"no accessory mode", "Galaxy A"}}, {{0x2717, 0xFF48}, {"hid broken", std::nullopt}}});
    struct Case {
        std::string name;
        std::vector<UsbDeviceInfo> devices;
        bool running;
        std::vector<std::string> order;
        std::optional<std::string> primary;
        std::vector<std::string> marked;
    };
    const Case cases[] = {
        {"ready phone listed first and primary", {candidate("u"), accessory("r")}, false, {"r", "u"}, "r", {"u"}},
        {"unmarked phone preferred",
         {candidate("bad"), candidate("good", 0x12D1, 0x107E)},
         false,
         {"bad", "good"},
         "good",
         {"bad"}},
        {"all marked: the first listed",
         {candidate("x"), candidate("y", 0x2717, 0xFF48)},
         false,
         {"x", "y"},
         "x",
         {"x", "y"}},
        {"winusb bound: never marked", {candidate("w", 0x04E8, 0x6860, "WinUSB")}, false, {"w"}, "w", {}},
        {"running: its phone shown unmarked",
         {candidate("s"), candidate("t", 0x2717, 0xFF48)},
         true,
         {"s", "t"},
         "s",
         {"t"}},
        {"ready phone never marked", {accessory("r")}, false, {"r"}, "r", {}},
    };
    for (const auto& c : cases) {
        const auto s = build(c.devices, c.running, &rejected);
        EXPECT_EQ(phone_ids(s), c.order) << c.name;
        EXPECT_EQ(s.primary_platform_id, c.primary) << c.name;
        std::vector<std::string> marked;
        for (const auto& phone : s.phones) {
            if (phone.rejected) marked.push_back(phone.platform_id);
        }
        EXPECT_EQ(marked, c.marked) << c.name;
    }
}

TEST(DeviceSnapshot, Ch340DriverCheckMarksOnlyWchBridges) {
    struct Case {
        std::optional<Ch340Status> status;  // nullopt: no check available
        bool wch_ok;
    };
    const Case cases[] = {{Ch340Status::Ok, true},
                          {Ch340Status::NeedsInstall, false},
                          {Ch340Status::Absent, false},
                          {Ch340Status::Unsupported, true},
                          {std::nullopt, true}};
    const std::vector<UsbDeviceInfo> devices{device("ch1", 0x1A86, 0x7523, UsbCapability::Esp32Bridge),
                                             device("ftdi", 0x0403, 0x6001, UsbCapability::Esp32Bridge),
                                             device("ch2", 0x1A86, 0x55D4, UsbCapability::Esp32Bridge)};
    for (const auto& c : cases) {
        int asked = 0;
        Ch340Check check;
        if (c.status)
            check = [&asked, status = *c.status] {
                ++asked;
                return status;
            };
        const auto s = build(devices, false, nullptr, check);
        EXPECT_EQ(asked, c.status ? 1 : 0);
        ASSERT_EQ(s.bridges.size(), 3u);
        EXPECT_EQ(s.bridges[0].serial_driver_ok, c.wch_ok);
        EXPECT_TRUE(s.bridges[1].serial_driver_ok);
        EXPECT_EQ(s.bridges[2].serial_driver_ok, c.wch_ok);
    }
    int asked = 0;
    (void)build({device("esp", 0x303A, 0x1001, UsbCapability::Esp32Bridge)}, false, nullptr, [&asked] {
        ++asked;
        return Ch340Status::Absent;
    });
    EXPECT_EQ(asked, 0);
}

TEST(DeviceSnapshot, JsonMembersInOrderWithOptionalMembersLeftOut) {
    const RejectedIndex rejected(
        std::map<RejectedIndex::Key, RejectedInfo>{{{0x04E8, 0x6860}, {"no hid", std::nullopt}}});
    auto phone = candidate("bus-001/addr-007/port-2", 0x04E8, 0x6860, "usbccgp");
    phone.product = "Galaxy S21";
    auto other = device("bus-001/addr-008", 0x1234, 0xABCD, UsbCapability::Other, {3});
    other.manufacturer = " ";
    const auto text = json::encode_text(build({phone, other}, false, &rejected));
    EXPECT_EQ(
        text,
        R"({"state":"unactivated","phones":[{"platformId":"bus-001/addr-007/port-2","vid":1256,"pid":26720,)"
        R"("name":"Samsung Galaxy S21","manufacturer":null,"product":"Galaxy S21","serial":null,"state":"unactivated",)"
        R"("interfaces":[{"interfaceNumber":0,"class":255,"subclass":0,"protocol":0,"hardwareId":"USB\\VID_0000&PID_0000&MI_00",)"
        R"("currentDriver":"usbccgp","recommendation":"optional"}],"recommendedInterface":0,"rejected":{"reason":"no hid"}}],)"
        R"("bridges":[],"others":[{"platformId":"bus-001/addr-008","vid":4660,"pid":43981,"name":"USB 1234:ABCD",)"
        R"("manufacturer":null,"interfaceCount":1,"interfaceClasses":[3]}],"primaryPlatformId":"bus-001/addr-007/port-2",)"
        R"("deviceCount":2,"phoneCount":1})");
}

}  // namespace
}  // namespace vokta::devices
