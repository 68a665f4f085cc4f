#include "desktop/base/rate_gate/rate_gate.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vokta::rate_gate {
namespace {

using namespace std::chrono_literals;

// Instants as milliseconds after an arbitrary origin, so the tables read like the timelines.
Instant at(std::chrono::microseconds offset) { return Instant(std::chrono::hours(1)) + offset; }

TEST(RateGate, PacedSendsKeepTheirRateAndLateOnesLagAtMostTheSlack) {
    struct Case {
        std::string name;
        Duration slack;
        std::vector<std::chrono::microseconds> sends;
        std::vector<std::chrono::microseconds> expected_next;
    };
    const std::vector<Case> cases = {
        {"steady stream", 2ms, {0ms, 8ms, 16ms}, {8ms, 16ms, 24ms}},
        {"late send within slack keeps the grid", 2ms, {0ms, 8ms, 17ms}, {8ms, 16ms, 24ms}},
        {"late send past slack", 2ms, {0ms, 8ms, 20ms}, {8ms, 16ms, 26ms}},
        {"late send without slack", 0ms, {0ms, 8ms, 20ms}, {8ms, 16ms, 28ms}},
        {"tie between grid and lag bound", 2ms, {0ms, 8ms, 18ms}, {8ms, 16ms, 24ms}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RateGate gate(8ms, c.slack);
        for (std::size_t i = 0; i < c.sends.size(); ++i) {
            EXPECT_EQ(gate.next_deadline(at(c.sends[i])), at(c.expected_next[i])) << "send " << i;
            EXPECT_EQ(gate.last_paced(), at(c.sends[i]));
        }
    }
}

TEST(RateGate, PollAnswersFromProducedAndNowInstants) {
    struct Case {
        std::string name;
        std::optional<std::chrono::microseconds> mark;
        std::chrono::microseconds produced;
        std::chrono::microseconds now;
        std::optional<std::chrono::microseconds> wait_until;  // nullopt: ready
        bool next_kept;
    };
    // Every case follows one paced send at 0 ms, which set next to 8 ms.
    const std::vector<Case> cases = {
        {"item right after the send waits for next", {}, 5ms, 5ms, 8ms, true},
        {"item produced an interval later re-opens the gate", {}, 8ms, 8ms, {}, false},
        {"old item polled late is ready but keeps next", {}, 3ms, 12ms, {}, true},
        {"recent mark keeps next after a long pause", 27ms, 30ms, 30ms, {}, true},
        {"mark older than an interval does not", 20ms, 30ms, 30ms, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RateGate gate(8ms, 2ms);
        gate.next_deadline(at(0ms));
        if (c.mark) {
            gate.mark(at(*c.mark));
        }
        const PollAnswer answer = gate.poll(at(c.produced), at(c.now));
        if (c.wait_until) {
            EXPECT_EQ(answer.wait_until, at(*c.wait_until));
        } else {
            EXPECT_TRUE(answer.ready());
        }
        EXPECT_EQ(gate.next().has_value(), c.next_kept);
    }
}

TEST(RateGate, FreshGateIsReadyAndMarkLeavesThePacingAlone) {
    RateGate gate(idle_motion_pace);
    EXPECT_TRUE(gate.poll(at(0ms), at(0ms)).ready());
    gate.mark(at(1ms));
    EXPECT_EQ(gate.next(), std::nullopt);
    EXPECT_EQ(gate.last_paced(), std::nullopt);
    EXPECT_TRUE(gate.poll(at(2ms), at(2ms)).ready());
}

TEST(RateGate, RetuneCountsTheNextDeadlineFromTheLastPacedSend) {
    RateGate never_sent(8ms, 2ms);
    never_sent.retune(aiming_pace(500));
    EXPECT_EQ(never_sent.next(), std::nullopt);
    EXPECT_EQ(never_sent.pace(), (Pace{2ms, 500us}));

    RateGate sent(8ms, 2ms);
    sent.mark(at(1ms));
    sent.next_deadline(at(4ms));
    sent.retune(1ms, 250us);
    EXPECT_EQ(sent.next(), at(5ms));
    EXPECT_EQ(sent.last_mark(), at(1ms));
    EXPECT_EQ(sent.poll(at(4500us), at(4500us)).wait_until, at(5ms));
}

TEST(RateGate, AimingPaceFollowsTheRateCap) {
    struct Case {
        std::uint32_t cap;
        Pace pace;
    };
    const std::vector<Case> cases = {
        {125, {8ms, 2ms}},    {250, {4ms, 1ms}},
        {500, {2ms, 500us}},  {800, {1250us, 312500ns}},
        {1000, {1ms, 250us}}, {1, {1s, 250ms}},
        {0, {1s, 250ms}},     {3, {Duration(333'333'333), Duration(83'333'333)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(aiming_pace(c.cap), c.pace) << "cap " << c.cap;
        EXPECT_NO_THROW(RateGate{aiming_pace(c.cap)});
    }
}

TEST(RateGate, RefusesAZeroIntervalAndASlackNotBelowIt) {
    struct Case {
        Duration interval;
        Duration slack;
        std::string text;
    };
    const std::vector<Case> cases = {
        {0ns, 0ns, "rate gate interval must be non-zero"},
        {8ms, 8ms, "rate gate slack must be below the interval"},
        {8ms, 9ms, "rate gate slack must be below the interval"},
    };
    for (const Case& c : cases) {
        try {
            RateGate gate(c.interval, c.slack);
            ADD_FAILURE() << "accepted " << c.interval.count() << "/" << c.slack.count();
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(error.what(), c.text);
        }
        RateGate live(8ms, 0ns);
        EXPECT_THROW(live.retune(c.interval, c.slack), std::invalid_argument);
        EXPECT_EQ(live.pace(), (Pace{8ms, 0ns}));
    }
}

TEST(RateGate, DeadlinesNearTheEndOfTheClockSaturate) {
    RateGate gate(8ms, 2ms);
    const Instant end = Instant::max();
    EXPECT_EQ(gate.next_deadline(end - 1ms), end);
    EXPECT_EQ(gate.next_deadline(end - 1ms), end);
}

}  // namespace
}  // namespace vokta::rate_gate
