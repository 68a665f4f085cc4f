#include "desktop/usb/devices/device_commands.hpp"

#include "desktop/usb/devices/usb_commands_test_support.hpp"

namespace vokta::devices {
namespace {

using testing::Answer;
using vokta_pal::UsbCapability;

vokta_pal::UsbDeviceInfo phone(std::string platform_id, std::uint16_t vid, std::uint16_t pid,
                               UsbCapability capability) {
    auto out = vokta_pal::testing::make_device(vid, pid, std::move(platform_id), "R58M");
    out.capability = capability;
    return out;
}

using DeviceCommands = testing::UsbCommands;

TEST_F(DeviceCommands, NeedTheirManagedStates) {
    const std::pair<std::string, std::string> cases[] = {
        {"enumerate_devices", "state not managed for field `app` on command `enumerate_devices`"},
        {"device_snapshot", "state not managed for field `app` on command `device_snapshot`"},
        {"connection_intent_set", "state not managed for field `state` on command `connection_intent_set`"},
    };
    for (const auto& [name, text] : cases) {
        const auto [ok, answer] = call(name, R"({"args":{"effectiveMethod":"esp32"}})");
        EXPECT_FALSE(ok) << name;
        EXPECT_NE(answer.find(text), std::string::npos) << answer;
    }
}

TEST_F(DeviceCommands, EnumerateAnswersTheRecordsOrTheUsbErrorAsJsonText) {
    manage();
    listed = {phone("bus-001/addr-004", 0x04E8, 0x6860, UsbCapability::AndroidCandidate)};
    const auto [ok, text] = call("enumerate_devices");
    ASSERT_TRUE(ok) << text;
    const auto answer = *json::parse(text);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0]["platform_id"], "bus-001/addr-004");
    EXPECT_EQ(answer[0]["capability"], "android_candidate");

    list_error = vokta_pal::UsbError{vokta_pal::UsbErrorKind::Timeout, "Timeout", -7};
    const auto [failed_ok, failed] = call("enumerate_devices");
    EXPECT_FALSE(failed_ok);
    EXPECT_EQ(json::parse(failed)->get<std::string>(), R"({"kind":"timeout","message":"Timeout","native_code":-7})");
}

TEST_F(DeviceCommands, SnapshotFollowsTheSessionFlagAndTheRejectedList) {
    manage();
    EXPECT_EQ(call("device_snapshot"),
              (Answer{true, R"({"state":"disconnected","phones":[],"bridges":[],"others":[],"primaryPlatformId":null,)"
                            R"("deviceCount":0,"phoneCount":0})"}));

    listed = {phone("bus-001/addr-004", 0x04E8, 0x6860, UsbCapability::AndroidCandidate)};
    rejected->replace(std::make_shared<const devices::RejectedIndex>(
        std::map<devices::RejectedIndex::Key, devices::RejectedInfo>{{{0x04E8, 0x6860}, {"no aoa", "Galaxy A"}}}));
    struct Case {
        bool running;
        std::string state;
        bool marked;
    };
    for (const Case& c : {Case{false, "unactivated", true}, Case{true, "running", false}}) {
        session->services().session_active->store(c.running);
        const auto [ok, text] = call("device_snapshot");
        ASSERT_TRUE(ok) << text;
        const auto s = *json::parse(text);
        EXPECT_EQ(s["state"], c.state);
        EXPECT_EQ(s["phones"][0].contains("rejected"), c.marked) << text;
        const json::Value expected = c.marked ? *json::parse(R"({"label":"Galaxy A","reason":"no aoa"})")
                                              : json::Value();
        EXPECT_EQ(s["phones"][0].value("rejected", json::Value()), expected);
    }
}

struct RouteRecorder : esp32_route::RouteChangeObserver, esp32_route::Esp32RouteControl {
    void on_route_policy_changed(app_link::DataRoute, std::uint64_t generation) override {
        calls.push_back("cursor " + std::to_string(generation));
    }
    void retry_now() override { calls.emplace_back("retry"); }
    void close() override { calls.emplace_back("close"); }
    std::vector<std::string> calls;
};

TEST_F(DeviceCommands, ConnectionIntentChangesTheRouteOrRefuses) {
    manage();
    auto recorder = std::make_shared<RouteRecorder>();
    app.state().manage<esp32_route::RouteChangeObserver>(recorder);
    app.state().manage<esp32_route::Esp32RouteControl>(recorder);
    struct Case {
        std::string args;
        Answer answer;
        esp32_route::RoutePolicy after;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {R"({"args":{"effectiveMethod":"esp32"}})",
         {true, "null"},
         {app_link::DataRoute::Esp32Usb, 1},
         {"cursor 1", "retry"}},
        {R"({"args":["esp32"]})", {true, "null"}, {app_link::DataRoute::Esp32Usb, 1}, {}},
        {R"({"args":{"effectiveMethod":"lan"}})",
         {false, R"("invalid_connection_method")"},
         {app_link::DataRoute::Esp32Usb, 1},
         {}},
        {R"({"args":{}})",
         {false, R"("invalid args `args` for command `connection_intent_set`: missing field `effectiveMethod`")"},
         {app_link::DataRoute::Esp32Usb, 1},
         {}},
        {R"({"args":{"effectiveMethod":5}})",
         {false,
          R"("invalid args `args` for command `connection_intent_set`: invalid type: integer `5`, expected a string")"},
         {app_link::DataRoute::Esp32Usb, 1},
         {}},
        {R"({})",
         {false, R"("command connection_intent_set missing required key args")"},
         {app_link::DataRoute::Esp32Usb, 1},
         {}},
        {R"({"args":{"effectiveMethod":"aoa","extra":1}})",
         {true, "null"},
         {app_link::DataRoute::Lan, 2},
         {"cursor 2", "close"}},
    };
    for (const auto& c : cases) {
        recorder->calls.clear();
        EXPECT_EQ(call("connection_intent_set", c.args), c.answer) << c.args;
        EXPECT_EQ(policy->read(), c.after) << c.args;
        EXPECT_EQ(recorder->calls, c.calls) << c.args;
    }
}

}  // namespace
}  // namespace vokta::devices
