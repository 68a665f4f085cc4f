#include "desktop/bridge/app_link/link_commands.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/bridge/app_link/app_link_test_support.hpp"

namespace vokta::app_link {
namespace {

using namespace std::chrono_literals;
using test_support::Bytes;
using test_support::hex;
using Step = PingSchedule::Step;

TEST(LinkCommandsTest, CommandsAreOnePrintableLineEndedByALineFeed) {
    EXPECT_EQ(ping_command(), hex("50 49 4e 47 0a"));
    EXPECT_EQ(enable_applink_command(), hex("45 4e 41 42 4c 45 5f 41 50 50 4c 49 4e 4b 0a"));

    struct Case {
        std::string_view text;
        std::optional<Bytes> line;
    };
    const Case cases[] = {
        {"SET_NAME:Acme|Pad 2",
         Bytes{'S', 'E', 'T', '_', 'N', 'A', 'M', 'E', ':', 'A', 'c', 'm', 'e', '|', 'P', 'a', 'd', ' ', '2', '\n'}},
        {"PING\nENABLE_APPLINK", std::nullopt},  // a caller's text must not start a second command
        {"PING\r", std::nullopt},
        {"caf\xc3\xa9", std::nullopt},
        {"\x7f", std::nullopt},
        {std::string_view("PI\0NG", 5), std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(command_line(c.text), c.line);
    }
}

TEST(LinkCommandsTest, AppLinkModeIsArmedOnlyFromProtocol3) {
    const std::pair<std::optional<std::uint32_t>, bool> cases[] = {
        {std::nullopt, false}, {0u, false}, {2u, false}, {3u, true}, {4u, true}, {4294967295u, true},
    };
    for (const auto& [fw_proto, supported] : cases) {
        SCOPED_TRACE(fw_proto ? std::to_string(*fw_proto) : "no handshake");
        EXPECT_EQ(applink_supported(fw_proto), supported);
    }
}

TEST(LinkCommandsTest, OnlyOkApplinkAcknowledgesAppLinkMode) {
    const std::pair<std::string_view, bool> cases[] = {
        {"OK:APPLINK", true},     {"  OK:APPLINK \t", true},    {"OK:APPLINK\r", true},       {"OK:APPLINK!", false},
        {"OK:APPLINK_V2", false}, {"OK: APPLINK", false},       {"ok:applink", false},        {"ERR:APPLINK", false},
        {"OK:NAME_SET", false},   {"HANDSHAKE:vokta-4", false}, {"LOAD:rx=10 drop=0", false}, {"", false},
    };
    for (const auto& [line, ack] : cases) {
        SCOPED_TRACE(std::string(line));
        EXPECT_EQ(is_applink_ack(line), ack);
    }
}

TEST(LinkCommandsTest, APingIsAnsweredByANewerHandshakeWithTheHidStateKnown) {
    struct Case {
        std::uint64_t before;
        std::uint64_t now;
        bool hid_state_known;
        PingProgress progress;
    };
    const Case cases[] = {
        {0, 0, false, PingProgress::no_handshake},
        {3, 3, true, PingProgress::no_handshake},  // the HID state of an older handshake does not count
        {3, 4, false, PingProgress::handshake},
        {3, 4, true, PingProgress::answered},
        {3, 9, true, PingProgress::answered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + " -> " + std::to_string(c.now));
        EXPECT_EQ(ping_progress(c.before, c.now, c.hid_state_known), c.progress);
    }
}

// A bridge on a simulated clock: its lines arrive at given times, and its handshake and HID
// state show in the peer status from given times on. Returns when each PING went out and how
// the ping ended.
struct SimulatedBridge {
    std::vector<std::chrono::milliseconds> noise_lines;
    std::optional<std::chrono::milliseconds> handshake_at;
    std::optional<std::chrono::milliseconds> hid_state_at;
};

struct PingRun {
    std::vector<std::chrono::milliseconds> pings;
    Step end = Step::wait;
    std::chrono::milliseconds ended_at{0};
};

PingRun run_ping(std::chrono::milliseconds timeout, const SimulatedBridge& bridge) {
    const SteadyTime start{};
    const auto at = [&](SteadyTime t) { return std::chrono::duration_cast<std::chrono::milliseconds>(t - start); };
    std::vector<std::chrono::milliseconds> lines = bridge.noise_lines;
    if (bridge.handshake_at) lines.push_back(*bridge.handshake_at);
    if (bridge.hid_state_at) lines.push_back(*bridge.hid_state_at);

    PingRun run;
    run.pings.push_back(0ms);
    PingSchedule schedule(start, timeout);
    SteadyTime now = start;
    for (int guard = 0; guard < 1000; ++guard) {
        // The first line after `now` ends the wait when it comes by wake_at().
        std::optional<std::chrono::milliseconds> line;
        for (const auto t : lines) {
            if (t > at(now) && t <= at(schedule.wake_at()) && (!line || t < *line)) line = t;
        }
        now = line ? start + *line : schedule.wake_at();
        const bool handshake = bridge.handshake_at && at(now) >= *bridge.handshake_at;
        // A handshake resets the HID state, so only one reported after it counts.
        const bool hid_known = handshake && bridge.hid_state_at && *bridge.hid_state_at >= *bridge.handshake_at &&
                               at(now) >= *bridge.hid_state_at;
        const Step step = schedule.after_wait(now, line.has_value(), ping_progress(0, handshake ? 1 : 0, hid_known));
        if (step == Step::ping_again) run.pings.push_back(at(now));
        if (step != Step::ping_again && step != Step::wait) {
            run.end = step;
            run.ended_at = at(now);
            return run;
        }
    }
    ADD_FAILURE() << "the ping never ended";
    return run;
}

TEST(PingScheduleTest, RepeatsPingUntilTheBridgeAnswersOrTheDeadlinePasses) {
    std::vector<std::chrono::milliseconds> every_100ms;
    for (int t = 100; t <= 1000; t += 100) every_100ms.push_back(std::chrono::milliseconds(t));
    struct Case {
        const char* name;
        std::chrono::milliseconds timeout;
        SimulatedBridge bridge;
        std::vector<std::chrono::milliseconds> pings;
        Step end;
        std::chrono::milliseconds ended_at;
    };
    const Case cases[] = {
        {"a silent bridge", 2000ms, {}, {0ms, 750ms, 1500ms}, Step::unanswered, 2000ms},
        {"a time limit shorter than the repeat", 500ms, {}, {0ms}, Step::unanswered, 500ms},
        {"an answer with the HID state", 2000ms, {{}, 100ms, 120ms}, {0ms}, Step::answered, 120ms},
        {"an answer after the second PING", 2000ms, {{}, 900ms, 950ms}, {0ms, 750ms}, Step::answered, 950ms},
        {"a handshake without a HID state",
         2000ms,
         {{}, 900ms, {}},
         {0ms, 750ms, 1500ms},
         Step::handshake_only,
         2000ms},
        {"a HID state from before the handshake",
         1000ms,
         {{}, 300ms, 200ms},
         {0ms, 750ms},
         Step::handshake_only,
         1000ms},
        {"lines that are no answer", 1000ms, {every_100ms, {}, {}}, {0ms, 750ms}, Step::unanswered, 1000ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PingRun run = run_ping(c.timeout, c.bridge);
        EXPECT_EQ(run.pings, c.pings);
        EXPECT_EQ(run.end, c.end);
        EXPECT_EQ(run.ended_at, c.ended_at);
    }
}

TEST(PingScheduleTest, AnEarlyWakeWithoutALineDoesNotBringThePingForward) {
    const SteadyTime start{};
    PingSchedule schedule(start, 2s);
    EXPECT_EQ(schedule.wake_at(), start + ping_repeat_interval);
    EXPECT_EQ(schedule.after_wait(start + 100ms, false, PingProgress::no_handshake), Step::wait);
    EXPECT_EQ(schedule.wake_at(), start + ping_repeat_interval);
}

TEST(PingScheduleTest, AnUnlimitedWaitDoesNotOverflowTheClock) {
    const SteadyTime start{};
    PingSchedule schedule(start, std::chrono::steady_clock::duration::max());
    EXPECT_EQ(schedule.after_wait(start + 750ms, false, PingProgress::no_handshake), Step::ping_again);
    EXPECT_EQ(schedule.wake_at(), start + 1500ms);
    EXPECT_EQ(schedule.after_wait(start + 24h, true, PingProgress::handshake), Step::wait);
}

}  // namespace
}  // namespace vokta::app_link
