#include "desktop/usb/devices/connection_intent.hpp"

#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "common/log/testing.hpp"

namespace vokta::devices {
namespace {

struct RecordingListeners : esp32_route::RouteChangeObserver, esp32_route::Esp32RouteControl {
    void on_route_policy_changed(app_link::DataRoute route, std::uint64_t generation) override {
        calls.push_back(std::string("cursor:") + std::string(app_link::route_word(route)) + ":" +
                        std::to_string(generation));
    }
    void retry_now() override { calls.emplace_back("retry"); }
    void close() override { calls.emplace_back("close"); }
    std::vector<std::string> calls;
};

struct Step {
    std::string method;
    std::optional<std::string_view> error;
    esp32_route::RoutePolicy after;
    std::vector<std::string> calls;
};

TEST(ConnectionIntent, SequencesOfChoices) {
    const std::pair<std::string, std::vector<Step>> sequences[] = {
        {"esp32 twice changes once",
         {{"esp32", std::nullopt, {app_link::DataRoute::Esp32Usb, 1}, {"cursor:esp32Usb:1", "retry"}},
          {"esp32", std::nullopt, {app_link::DataRoute::Esp32Usb, 1}, {}}}},
        {"aoa after esp32 closes the route",
         {{"esp32", std::nullopt, {app_link::DataRoute::Esp32Usb, 1}, {"cursor:esp32Usb:1", "retry"}},
          {"aoa", std::nullopt, {app_link::DataRoute::Lan, 2}, {"cursor:lan:2", "close"}}}},
        {"aoa at start is the route in force", {{"aoa", std::nullopt, {app_link::DataRoute::Lan, 0}, {}}}},
        {"other words are refused",
         {{"ESP32", kInvalidConnectionMethod, {app_link::DataRoute::Lan, 0}, {}},
          {"lan", kInvalidConnectionMethod, {app_link::DataRoute::Lan, 0}, {}},
          {"esp32Usb", kInvalidConnectionMethod, {app_link::DataRoute::Lan, 0}, {}},
          {"", kInvalidConnectionMethod, {app_link::DataRoute::Lan, 0}, {}}}},
    };
    for (const auto& [name, steps] : sequences) {
        esp32_route::DataRoutePolicyState policy;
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
    esp32_route::DataRoutePolicyState policy;
    EXPECT_TRUE(policy.set_intent(app_link::DataRoute::Esp32Usb, {}));
    EXPECT_FALSE(policy.set_intent(app_link::DataRoute::Esp32Usb, {}));
    const auto changes = captured.find_all("data route policy changed");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].level, log::Level::Info);
    EXPECT_EQ(changes[0].field("policy"), "esp32Usb");
    EXPECT_EQ(changes[0].field("generation"), "1");
}

// The route's close joins its reader, and the reader's hooks may read the policy: a change must
// not hold the policy's lock while it tells the route.
struct JoiningRoute : esp32_route::Esp32RouteControl {
    explicit JoiningRoute(esp32_route::DataRoutePolicyState& watched) : policy(watched) {}
    void retry_now() override {}
    void close() override {
        auto reader = std::async(std::launch::async, [this] { return policy.read(); });
        reader_finished = reader.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        if (reader_finished) seen_by_reader = reader.get();
    }
    esp32_route::DataRoutePolicyState& policy;
    bool reader_finished = false;
    esp32_route::RoutePolicy seen_by_reader;
};

TEST(ConnectionIntent, ListenersMayReadThePolicyWhileTheyAreTold) {
    esp32_route::DataRoutePolicyState policy;
    auto route = std::make_shared<JoiningRoute>(policy);
    ASSERT_TRUE(policy.set_intent(app_link::DataRoute::Esp32Usb, {nullptr, route}));
    ASSERT_TRUE(policy.set_intent(app_link::DataRoute::Lan, {nullptr, route}));
    EXPECT_TRUE(route->reader_finished);
    EXPECT_EQ(route->seen_by_reader, (esp32_route::RoutePolicy{app_link::DataRoute::Lan, 2}));
}

}  // namespace
}  // namespace vokta::devices
