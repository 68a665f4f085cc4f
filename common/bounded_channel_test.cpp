#include "common/bounded_channel.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vokta::common {
namespace {

using namespace std::chrono_literals;
using std::chrono::steady_clock;

// Far enough that reaching it means a wake was lost.
constexpr auto lost_channel_wake = 30s;

enum class ChannelOp : std::uint8_t { may, must, pop };

struct ChannelStep {
    ChannelOp op;
    std::string value;  // pushed, or the one expected from the pop
    bool accepted = true;
};

std::vector<std::string> drain_all(BoundedChannel<std::string>& channel) {
    std::vector<std::string> out;
    while (auto message = channel.try_pop()) {
        out.push_back(*message);
    }
    return out;
}

TEST(BoundedChannel, FullQueuePolicy) {
    struct Case {
        std::string name;
        std::size_t capacity;
        std::size_t hard_limit;
        std::vector<ChannelStep> steps;
        std::vector<std::string> left;
        ChannelCounters counters;
    };
    using enum ChannelOp;
    const std::vector<Case> cases = {
        {"may-drop is refused at capacity", 2, 0, {{may, "a"}, {may, "b"}, {may, "c", false}}, {"a", "b"}, {2, 1, 0}},
        {"must-deliver displaces the oldest may-drop",
         3,
         0,
         {{must, "A"}, {may, "b"}, {may, "c"}, {must, "D"}},
         {"A", "c", "D"},
         {4, 1, 0}},
        {"must-deliver goes past capacity when nothing may drop",
         2,
         3,
         {{must, "A"}, {must, "B"}, {must, "C"}},
         {"A", "B", "C"},
         {3, 0, 0}},
        {"must-deliver is refused at the hard limit",
         2,
         3,
         {{must, "A"}, {must, "B"}, {must, "C"}, {must, "D", false}},
         {"A", "B", "C"},
         {3, 0, 1}},
        {"may-drop is refused while past capacity",
         1,
         2,
         {{must, "A"}, {must, "B"}, {may, "c", false}},
         {"A", "B"},
         {2, 1, 0}},
        {"a pop makes room again", 1, 0, {{may, "a"}, {may, "b", false}, {pop, "a"}, {may, "c"}}, {"c"}, {2, 1, 0}},
        {"the hard limit defaults to four times the capacity",
         1,
         0,
         {{must, "A"}, {must, "B"}, {must, "C"}, {must, "D"}, {must, "E", false}},
         {"A", "B", "C", "D"},
         {4, 0, 1}},
        {"a hard limit below capacity counts as capacity",
         2,
         1,
         {{must, "A"}, {must, "B"}, {must, "C", false}},
         {"A", "B"},
         {2, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoundedChannel<std::string> channel(c.capacity, c.hard_limit);
        for (const ChannelStep& step : c.steps) {
            if (step.op == pop) {
                EXPECT_EQ(channel.try_pop(), step.value);
                continue;
            }
            const Delivery delivery = step.op == may ? Delivery::MayDrop : Delivery::MustDeliver;
            EXPECT_EQ(channel.push(step.value, delivery), step.accepted) << step.value;
        }
        EXPECT_EQ(channel.counters(), c.counters);
        EXPECT_EQ(drain_all(channel), c.left);
    }
}

TEST(BoundedChannel, CloseRefusesPushesButKeepsWhatIsQueued) {
    BoundedChannel<std::unique_ptr<int>> channel(4);
    EXPECT_FALSE(channel.pop_wait(steady_clock::now()).has_value()) << "an open, empty channel times out";
    EXPECT_FALSE(channel.closed());
    ASSERT_TRUE(channel.push(std::make_unique<int>(1), Delivery::MustDeliver));
    ASSERT_TRUE(channel.push(std::make_unique<int>(2), Delivery::MayDrop));
    channel.close();
    EXPECT_FALSE(channel.push(std::make_unique<int>(3), Delivery::MustDeliver));
    EXPECT_FALSE(channel.push(std::make_unique<int>(4), Delivery::MayDrop));

    const auto first = channel.try_pop();
    ASSERT_TRUE(first && *first);
    EXPECT_EQ(**first, 1);
    const auto second = channel.pop_wait(steady_clock::now() + lost_channel_wake);
    ASSERT_TRUE(second && *second);
    EXPECT_EQ(**second, 2);
    EXPECT_FALSE(channel.pop_wait(steady_clock::now() + lost_channel_wake).has_value())
        << "a closed, empty channel answers at once";
    EXPECT_TRUE(channel.closed());
    EXPECT_EQ(channel.counters(), (ChannelCounters{2, 0, 0})) << "pushes after close are not counted";
}

// A batch takes everything queued in order and frees the room for new messages at once.
TEST(BoundedChannel, ABatchTakesEverythingQueuedAndFreesTheRoom) {
    BoundedChannel<std::string> channel(3);
    std::vector<std::string> batch;
    EXPECT_EQ(channel.pop_all_wait(batch, steady_clock::now()), 0U) << "an open, empty channel times out";
    ASSERT_TRUE(channel.push("a", Delivery::MayDrop));
    ASSERT_TRUE(channel.push("b", Delivery::MustDeliver));
    ASSERT_TRUE(channel.push("c", Delivery::MayDrop));
    EXPECT_FALSE(channel.push("d", Delivery::MayDrop));
    EXPECT_EQ(channel.pop_all_wait(batch, steady_clock::now() + lost_channel_wake), 3U);
    EXPECT_EQ(batch, (std::vector<std::string>{"a", "b", "c"}));
    // Room again for three, and the may-drop count starts over: a must-deliver message at
    // capacity displaces only a may-drop message queued after the batch.
    ASSERT_TRUE(channel.push("e", Delivery::MustDeliver));
    ASSERT_TRUE(channel.push("f", Delivery::MayDrop));
    ASSERT_TRUE(channel.push("g", Delivery::MustDeliver));
    ASSERT_TRUE(channel.push("h", Delivery::MustDeliver));
    EXPECT_EQ(drain_all(channel), (std::vector<std::string>{"e", "g", "h"}));
    channel.close();
    EXPECT_EQ(channel.pop_all_wait(batch, steady_clock::now() + lost_channel_wake), 0U)
        << "a closed, empty channel answers at once";
}

// A producer floods a small channel while the consumer waits on it: every must-deliver message
// arrives, in order with whatever else survives, and close wakes the waiting consumer.
TEST(BoundedChannel, ConsumerThreadGetsEveryMustDeliverMessageInOrder) {
    constexpr std::uint32_t total = 20'000;
    constexpr std::uint32_t must_every = 10;
    BoundedChannel<std::uint32_t> channel(8, total);
    std::vector<std::uint32_t> received;
    bool ended_by_close = false;
    std::jthread consumer([&] {
        for (;;) {
            const auto message = channel.pop_wait(steady_clock::now() + lost_channel_wake);
            if (!message) {
                ended_by_close = channel.closed();
                return;
            }
            received.push_back(*message);
        }
    });
    std::uint32_t refused_must = 0;
    for (std::uint32_t seq = 0; seq < total; ++seq) {
        const bool must = seq % must_every == 0;
        if (!channel.push(seq, must ? Delivery::MustDeliver : Delivery::MayDrop) && must) {
            ++refused_must;
        }
    }
    channel.close();
    consumer.join();

    EXPECT_TRUE(ended_by_close) << "the consumer stopped on a lost wake";
    EXPECT_EQ(refused_must, 0U);
    std::vector<std::uint32_t> must_received;
    for (std::size_t i = 0; i < received.size(); ++i) {
        ASSERT_TRUE(i == 0 || received[i - 1] < received[i]) << "out of order at " << i;
        if (received[i] % must_every == 0) {
            must_received.push_back(received[i]);
        }
    }
    EXPECT_EQ(must_received.size(), total / must_every);
    const ChannelCounters counters = channel.counters();
    EXPECT_EQ(counters.refused, 0U);
    EXPECT_EQ(received.size() + counters.dropped, total);
}

}  // namespace
}  // namespace vokta::common
