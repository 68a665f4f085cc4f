#include "desktop/usb/hid_session/session_args.hpp"

#include <gtest/gtest.h>

#include "common/json/decode.hpp"

namespace vokta::hid_session {
namespace {

using vokta::hid::HidDeviceKind;

TEST(SessionArgsTest, ObjectFormWithDefaultsAndKindForms) {
    const auto args = json::decode_text<HidSessionStartArgs>(
        R"({"deviceSelector": "x", "devices": ["touch", {"keyboard": null}], "extra": 1})");
    ASSERT_TRUE(args) << args.error().to_string();
    EXPECT_EQ(args->device_selector, "x");
    EXPECT_EQ(args->devices, (std::vector<DeviceKindArg>{HidDeviceKind::Touch, HidDeviceKind::Keyboard}));
    EXPECT_EQ(args->transport, std::nullopt);
    EXPECT_FALSE(args->runtime_perf_logging);
    EXPECT_EQ(args->owner, std::nullopt);

    const auto serial = json::decode_text<HidSessionStartArgs>(
        R"({"deviceSelector": "esp32", "devices": [], "transport": {"kind": "serial", "port": "COM5"},
            "runtimePerfLogging": true, "owner": "mapping-self-test"})");
    ASSERT_TRUE(serial) << serial.error().to_string();
    EXPECT_EQ(serial->transport, (TransportChoice{TransportKind::serial, "COM5"}));
    EXPECT_TRUE(serial->runtime_perf_logging);
    EXPECT_EQ(serial->owner, "mapping-self-test");
    EXPECT_EQ(describe(*serial->transport), "Serial { port: COM5 }");
}

TEST(SessionArgsTest, RefusalsNameTheFault) {
    struct Case {
        const char* text;
        const char* fragment;
    };
    const Case cases[] = {
        {R"({"devices": []})", "missing field `deviceSelector`"},
        {R"({"deviceSelector": "x"})", "missing field `devices`"},
        {R"({"deviceSelector": "x", "deviceSelector": "y", "devices": []})", "duplicate field `deviceSelector`"},
        {R"({"deviceSelector": "x", "devices": [{"touch": null, "mouse": null}]})", "map with a single key"},
        {R"({"deviceSelector": "x", "devices": ["pen"]})", "unknown variant `pen`"},
        {R"({"deviceSelector": 3, "devices": []})", "invalid type"},
        {R"({"deviceSelector": "x", "devices": [{"touch": 1}]})", "invalid type: integer `1`"},
        {R"({"deviceSelector": "x", "devices": [], "transport": {"kind": "usb"}})", "unknown variant `usb`"},
        {R"({"deviceSelector": "x", "devices": [], "transport": {"kind": "serial"}})", "missing field `port`"},
        {R"({"deviceSelector": "x", "devices": [], "transport": {}})", "missing field `kind`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto args = json::decode_text<HidSessionStartArgs>(c.text);
        ASSERT_FALSE(args);
        EXPECT_NE(args.error().to_string().find(c.fragment), std::string::npos) << args.error().to_string();
    }
}

TEST(SessionArgsTest, FailurePayloadWritesCodeFirst) {
    EXPECT_EQ(json::to_string(json::encode(HidSessionFailure{"hid_send_failed", "io"})),
              R"({"code":"hid_send_failed","message":"io"})");
}

}  // namespace
}  // namespace vokta::hid_session
