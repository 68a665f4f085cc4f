#include "common/log/testing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "common/log/log.hpp"

namespace vokta::log::testing {
namespace {

using namespace std::chrono_literals;

TEST(CapturedLog, RecordsEveryThreadsEventsInTheirOrder) {
    constexpr int kThreads = 4;
    constexpr int kEach = 200;
    CapturedLog captured;
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t] {
                for (int i = 0; i < kEach; ++i) {
                    VOKTA_LOG_TRACE("stress", "tick", {"thread", t}, {"i", i});
                }
            });
        }
    }
    const std::vector<CapturedEvent> ticks = captured.find_all("tick");
    ASSERT_EQ(ticks.size(), static_cast<std::size_t>(kThreads * kEach));
    std::vector<int> next(kThreads, 0);
    for (const CapturedEvent& event : ticks) {
        const int thread = std::stoi(event.field("thread").value());
        EXPECT_EQ(std::stoi(event.field("i").value()), next[thread]++);
    }
}

TEST(CapturedLog, EachCaptureSeesOnlyWhatHappensWhileItLives) {
    CapturedLog outer;
    write(Level::Info, "t", "before inner");
    {
        CapturedLog inner;
        write(Level::Warn, "t", "during inner", {{"ratio", 0.5}, {"name", "a b"}});
        ASSERT_EQ(inner.events().size(), 1u);
        EXPECT_EQ(inner.events()[0].fields,
                  (std::vector<std::pair<std::string, std::string>>{{"ratio", "0.5"}, {"name", "a b"}}));
    }
    write(Level::Error, "t", "after inner");

    std::vector<std::string> messages;
    for (const CapturedEvent& event : outer.events()) messages.push_back(event.message);
    EXPECT_EQ(messages, (std::vector<std::string>{"before inner", "during inner", "after inner"}));

    EXPECT_EQ(outer.find_containing("after")->level, Level::Error);
    EXPECT_FALSE(outer.find("during"));
    EXPECT_FALSE(outer.events()[0].field("missing"));
    outer.clear();
    EXPECT_TRUE(outer.events().empty());
}

TEST(CapturedLog, WaitForReturnsAnEventLoggedByAnotherThread) {
    CapturedLog captured;
    std::jthread worker([] { VOKTA_LOG_INFO("worker", "connected", {"port", 27183}); });
    const auto event = captured.wait_for("connected", 30s);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->field("port"), "27183");
    EXPECT_FALSE(captured.wait_for("never logged", 1ms));
}

TEST(CapturedLog, WaitForAllWaitsUntilAsManyEventsAsAskedFor) {
    CapturedLog captured;
    std::jthread worker([] {
        for (int port : {1, 2, 3}) VOKTA_LOG_INFO("worker", "connected", {"port", port});
    });
    const auto events = captured.wait_for_all("connected", 3, 30s);
    ASSERT_EQ(events.size(), 3U);
    EXPECT_EQ(events[2].field("port"), "3");
    EXPECT_EQ(captured.wait_for_all("connected", 4, 1ms).size(), 3U);
}

}  // namespace
}  // namespace vokta::log::testing
