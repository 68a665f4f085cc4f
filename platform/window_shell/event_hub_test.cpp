#include "platform/window_shell/event_hub.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vokta::platform::window_shell {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Three windows listening: main for "a" (twice) and "b", mapping for "a", probe for "a"
// asking for events of the label "mapping".
class EventHubTest : public ::testing::Test {
protected:
    void SetUp() override {
        main_a1 = hub.listen("main", "a", "");
        main_a2 = hub.listen("main", "a", "");
        main_b = hub.listen("main", "b", "");
        mapping_a = hub.listen("mapping", "a", "");
        probe_a_for_mapping = hub.listen("native-probe", "a", "mapping");
    }
    EventHub hub;
    std::uint64_t main_a1 = 0, main_a2 = 0, main_b = 0, mapping_a = 0, probe_a_for_mapping = 0;
};

TEST_F(EventHubTest, AnEventToAllWindowsReachesEveryListenerOfItsName) {
    const auto deliveries = hub.route("a", std::nullopt);
    ASSERT_EQ(deliveries.size(), 3u);
    EXPECT_EQ(deliveries[0].window_label, "main");
    EXPECT_THAT(deliveries[0].listener_ids, ElementsAre(main_a1, main_a2));
    EXPECT_EQ(deliveries[1].window_label, "mapping");
    EXPECT_THAT(deliveries[1].listener_ids, ElementsAre(mapping_a));
    EXPECT_EQ(deliveries[2].window_label, "native-probe");
}

TEST_F(EventHubTest, AnEventToOneLabelReachesThatWindowAndListenersAskingForIt) {
    const auto to_main = hub.route("a", "main");
    ASSERT_EQ(to_main.size(), 1u);
    EXPECT_EQ(to_main[0].window_label, "main");

    const auto to_mapping = hub.route("a", "mapping");
    ASSERT_EQ(to_mapping.size(), 2u);
    EXPECT_EQ(to_mapping[0].window_label, "mapping");
    EXPECT_EQ(to_mapping[1].window_label, "native-probe");

    EXPECT_THAT(hub.route("a", "nobody"), IsEmpty());
    EXPECT_THAT(hub.route("c", std::nullopt), IsEmpty());
}

TEST_F(EventHubTest, UnlistenAndForgetDropListeners) {
    hub.unlisten("mapping", main_a1);  // another window's id: no effect
    hub.unlisten("main", main_a2);
    EXPECT_THAT(hub.route("a", "main")[0].listener_ids, ElementsAre(main_a1));
    hub.forget_window("main");
    EXPECT_THAT(hub.route("b", std::nullopt), IsEmpty());
    EXPECT_THAT(hub.route("a", "main"), IsEmpty());
}

}  // namespace
}  // namespace vokta::platform::window_shell
