#include "desktop/usb/devices/connection_intent.hpp"

#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "common/log/testing.hpp"

namespace vokta::devices {
namespace {

struct RecordingListeners : RouteChangeObserver, Esp32RouteControl {
    void on_route_policy_changed(DataRoute route, std::uint64_t generation) override {
        calls.push_back(std::string("cursor:") + std::string(route_word(route)) + ":" + std::to_string(generation));
    }
    void retry_now() override { calls.emplace_back("retry"); }
    void close() override { calls.emplace_back("close"); }
    std::vector<std::string> calls;
};

struct Step {
    std::string method;
    std::optional<std::string_view> error;
    RoutePolicy after;
    std::vector<std::string> calls;
};

TEST(ConnectionIntent, SequencesOfChoices) {
    const std::pair<std::string, std::vector<Step>> sequences[] = {
        {"esp32 twice changes once",
         {{"esp32", std::nullopt, {DataRoute::Esp32Usb, 1}, {"cursor:esp32Usb:1", "retry"}},
          {"esp32", std::nullopt, {DataRoute::Esp32Usb, 1}, {}}}},
        {"aoa after esp32 closes the route",
         {{"esp32", std::nullopt, {DataRoute::Esp32Usb, 1}, {"cursor:esp32Usb:1", "retry"}},
          {"aoa", std::nullopt, {DataRoute::Lan, 2}, {"cursor:lan:2", "close"}}}},
        {"aoa at start is the route in force", {{"aoa", std::nullopt, {DataRoute::Lan, 0}, {}}}},
        {"other words are refused",
         {{"ESP32", kInvalidConnectionMethod, {DataRoute::Lan, 0}, {}},
          {"lan", kInvalidConnectionMethod, {DataRoute::Lan, 0}, {}},
          {"esp32Usb", kInvalidConnectionMethod, {DataRoute::Lan, 0}, {}},
          {"", kInvalidConnectionMethod, {DataRoute::Lan, 0}, {}}}},
    };
    for (const auto& [name, steps] : sequences) {
        DataRoutePolicyState policy;
        auto listeners = std::make_shared<RecordingListeners>();
        for (const auto& step : steps) {
            listeners->calls.clear();
            EXPECT_EQ(set_connection_intent(policy, step.method, {listeners, listeners}), step.error) << name;
            EXPECT_EQ(policy.read(), step.after) << name << " " << step.method;
            EXPECT_EQ(listeners->calls, step.calls) << name << " " << step.method;
        }
    }
}

TEST(ConnectionIntent, LogsOnlyRealChangesAndSkipsMissingListeners) {
    log::testing::CapturedLog captured;
    DataRoutePolicyState policy;
    EXPECT_TRUE(policy.set_intent(DataRoute::Esp32Usb, {}));
    EXPECT_FALSE(policy.set_intent(DataRoute::Esp32Usb, {}));
    const auto changes = captured.find_all("data route policy changed");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].level, log::Level::Info);
    EXPECT_EQ(changes[0].field("policy"), "esp32Usb");
    EXPECT_EQ(changes[0].field("generation"), "1");
}

// The route's close joins its reader, and the reader's hooks may read the policy: a change must
// not hold the policy's lock while it tells the route.
struct JoiningRoute : Esp32RouteControl {
    explicit JoiningRoute(DataRoutePolicyState& watched) : policy(watched) {}
    void retry_now() override {}
    void close() override {
        auto reader = std::async(std::launch::async, [this] { return policy.read(); });
        reader_finished = reader.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        if (reader_finished) seen_by_reader = reader.get();
    }
    DataRoutePolicyState& policy;
    bool reader_finished = false;
    RoutePolicy seen_by_reader;
};

TEST(ConnectionIntent, ListenersMayReadThePolicyWhileTheyAreTold) {
    DataRoutePolicyState policy;
    auto route = std::make_shared<JoiningRoute>(policy);
    ASSERT_TRUE(policy.set_intent(DataRoute::Esp32Usb, {nullptr, route}));
    ASSERT_TRUE(policy.set_intent(DataRoute::Lan, {nullptr, route}));
    EXPECT_TRUE(route->reader_finished);
    EXPECT_EQ(route->seen_by_reader, (RoutePolicy{DataRoute::Lan, 2}));
}

}  // namespace
}  // namespace vokta::devices
