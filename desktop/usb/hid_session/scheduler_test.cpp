#include "desktop/usb/hid_session/scheduler.hpp"

#include <gtest/gtest.h>

namespace vokta::hid_session {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

const Instant t_start{std::chrono::hours(1)};
const std::optional<hid_transport::MovePace> accessory_pace = hid_transport::MovePace{2ms, 0ns};

Bytes touch(std::uint8_t contact, std::uint8_t x, bool down = true) {
    return {static_cast<std::uint8_t>(down ? 1 : 0), contact, x, 0, 0, 0, 0, 0, 0, 0, 1};
}

WorkerMessage report(std::uint16_t kind, MoveClass c, Bytes bytes, std::uint64_t seq, Instant at = t_start) {
    return message::Report{kind, c, seq, at, std::move(bytes)};
}

WorkerMessage move(std::uint8_t contact, std::uint8_t x, std::uint64_t seq, Instant at = t_start) {
    return report(touch_report_kind, MoveClass::move, touch(contact, x), seq, at);
}

WorkerMessage motion(std::uint8_t buttons, std::int64_t dx, std::int64_t dy, std::int64_t wheel = 0) {
    return message::MouseMotion{buttons, dx, dy, wheel, 0, 1, t_start};
}

// Sends everything that is due at `now`, without a pace.
std::vector<SendStep> drain(Scheduler& s, Instant now = t_start) {
    std::vector<SendStep> out;
    for (;;) {
        Step next = s.next(now, std::nullopt);
        auto* send = std::get_if<SendStep>(&next);
        if (send == nullptr) return out;
        out.push_back(std::move(*send));
    }
}

std::vector<std::int8_t> xs(const std::vector<SendStep>& steps) {
    std::vector<std::int8_t> out;
    for (const SendStep& s : steps) out.push_back(static_cast<std::int8_t>(s.bytes[1]));
    return out;
}

TEST(SchedulerTest, TouchMovesOfOneContactFoldIntoTheWaitingOne) {
    Scheduler s;
    s.push(move(2, 10, 1, t_start));
    s.push(move(2, 20, 2, t_start + 1ms));
    s.push(move(2, 30, 3, t_start + 2ms));
    ASSERT_EQ(s.size(), 1U);
    const auto& e = std::get<entry::Report>(s.entries().front());
    EXPECT_EQ(e.merged, 3U);
    EXPECT_EQ(e.bytes[2], 30);
    EXPECT_EQ(e.first_seq, 1U);
    EXPECT_EQ(e.last_seq, 3U);
    EXPECT_EQ(e.enqueued_at, t_start);
    EXPECT_EQ(s.counters().moves_replaced, 2U);
}

TEST(SchedulerTest, MoveFoldingWalksOnlyTheTrailingMoves) {
    struct Case {
        const char* name;
        std::vector<WorkerMessage> pushes;
        std::size_t entries;
        std::uint64_t replaced;
    };
    std::vector<Case> cases;
    cases.push_back({"skips another contact", {move(1, 1, 1), move(2, 1, 2), move(1, 9, 3)}, 2, 1});
    cases.push_back({"a keyboard report blocks",
                     {move(1, 1, 1), report(keyboard_report_kind, MoveClass::other, Bytes(8, 0), 2), move(1, 9, 3)},
                     3,
                     0});
    cases.push_back({"a touch up blocks",
                     {move(1, 1, 1), report(touch_report_kind, MoveClass::up, touch(2, 0, false), 2), move(1, 9, 3)},
                     3,
                     0});
    Bytes two_down = touch(1, 5);
    two_down[10] = 2;
    cases.push_back(
        {"another contact count", {move(1, 1, 1), report(touch_report_kind, MoveClass::move, two_down, 2)}, 2, 0});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scheduler s;
        for (WorkerMessage& m : c.pushes) s.push(std::move(m));
        EXPECT_EQ(s.size(), c.entries);
        EXPECT_EQ(s.counters().moves_replaced, c.replaced);
    }
}

TEST(SchedulerTest, TenContactFramesFoldBySetOfDownContacts) {
    Bytes a(50, 0), b(50, 0), c(50, 0);
    a[0] = 0x01;
    a[5] = 0x11;
    b[0] = 0x01;
    b[5] = 0x11;
    b[1] = 77;
    c[0] = 0x01;
    Scheduler s;
    s.push(report(touch_report_kind, MoveClass::move, a, 1));
    s.push(report(touch_report_kind, MoveClass::move, b, 2));
    EXPECT_EQ(s.size(), 1U);
    s.push(report(touch_report_kind, MoveClass::move, c, 3));
    EXPECT_EQ(s.size(), 2U);
}

TEST(SchedulerTest, MouseMotionSumsAndSplitsToTheReportRange) {
    struct Case {
        const char* name;
        std::vector<WorkerMessage> pushes;
        std::vector<std::int8_t> sent_x;
        std::uint64_t splits;
    };
    std::vector<Case> cases;
    cases.push_back({"+100 +100", {motion(0, 100, 0), motion(0, 100, 0)}, {127, 73}, 1});
    cases.push_back({"-300", {motion(0, -300, 0)}, {-127, -127, -46}, 2});
    cases.push_back({"other buttons do not fold", {motion(0, 10, 0), motion(1, 10, 0)}, {10, 10}, 0});
    cases.push_back({"overflowing sum is appended",
                     {motion(0, std::numeric_limits<std::int64_t>::max(), 0), motion(0, 1, 0)},
                     {},
                     0});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scheduler s;
        for (WorkerMessage& m : c.pushes) s.push(std::move(m));
        if (c.sent_x.empty()) {
            EXPECT_EQ(s.size(), 2U);
            continue;
        }
        const auto sent = drain(s);
        EXPECT_EQ(xs(sent), c.sent_x);
        EXPECT_EQ(s.counters().split_reports, c.splits);
        for (const SendStep& step : sent) EXPECT_EQ(step.kind, mouse_report_kind);
    }
}

TEST(SchedulerTest, SplitPartsCountUpAndNeverUseMinus128) {
    Scheduler s;
    s.push(motion(1, -128, 0));
    const auto sent = drain(s);
    ASSERT_EQ(sent.size(), 2U);
    EXPECT_EQ(sent[0].bytes, (Bytes{1, 0x81, 0, 0, 0}));
    EXPECT_EQ(sent[0].split_part, 0U);
    EXPECT_EQ(sent[1].bytes, (Bytes{1, 0xFF, 0, 0, 0}));
    EXPECT_EQ(sent[1].split_part, 1U);
}

TEST(SchedulerTest, MouseResetClearsPendingMotionAndPointerFrames) {
    Scheduler s;
    s.push(motion(0, 0, 0));  // the first motion is a barrier; it stays with zero motion
    s.push(report(keyboard_report_kind, MoveClass::other, Bytes(8, 0), 2));
    s.push(motion(0, 50, 20));
    s.push(report(keyboard_report_kind, MoveClass::other, Bytes(8, 1), 3));
    s.push(motion(0, 5, 0, 1));
    s.push(message::MouseReset{9, t_start, Bytes{0, 0, 0, 0, 0}});
    EXPECT_EQ(s.counters().reset_cancelled_counts, 75U);
    // The reset's own report folds into the surviving wheel step (same buttons).
    const auto sent = drain(s);
    ASSERT_EQ(sent.size(), 4U);
    EXPECT_EQ(sent[0].bytes, (Bytes{0, 0, 0, 0, 0}));
    EXPECT_EQ(sent[3].bytes, (Bytes{0, 0, 0, 1, 0}));
    EXPECT_EQ(sent[3].last_seq, 9U);

    Scheduler p;
    const Bytes pointer{0, 1, 2, 3, 4, 0};
    p.push(report(mouse_report_kind, MoveClass::other, pointer, 1));  // first: barrier, kept
    p.push(report(keyboard_report_kind, MoveClass::other, Bytes(8, 0), 2));
    p.push(report(mouse_report_kind, MoveClass::other, pointer, 3));  // same buttons: no barrier
    p.push(message::MouseReset{4, t_start, Bytes{0, 0, 0, 0, 0}});
    EXPECT_EQ(p.counters().reset_cancelled_frames, 1U);
    EXPECT_EQ(p.size(), 3U);
}

TEST(SchedulerTest, PointerReportsFoldUnlessTheWaitingOneCarriesAWheelStep) {
    Scheduler s;
    s.push(report(mouse_report_kind, MoveClass::other, {1, 1, 0, 1, 0, 0}, 1));
    s.push(report(mouse_report_kind, MoveClass::other, {1, 2, 0, 2, 0, 0}, 2));
    EXPECT_EQ(s.size(), 1U);
    EXPECT_EQ(s.counters().mouse_merged, 1U);
    s.push(report(mouse_report_kind, MoveClass::other, {1, 3, 0, 3, 0, 1}, 3));
    s.push(report(mouse_report_kind, MoveClass::other, {1, 4, 0, 4, 0, 0}, 4));
    EXPECT_EQ(s.size(), 2U);
}

TEST(SchedulerTest, PacedMovesLeaveAnIntervalApartCarryingTheNewestPosition) {
    Scheduler s;
    std::vector<std::pair<Instant, std::uint8_t>> sent;
    Instant now = t_start;
    std::uint8_t x = 0;
    // Moves arrive every 0.5 ms for 10 ms; the worker sends whatever is due.
    for (int tick = 0; tick < 20; ++tick, now += 500us) {
        ++x;
        s.push(move(0, x, x, now));
        for (;;) {
            Step next = s.next(now, accessory_pace);
            auto* send = std::get_if<SendStep>(&next);
            if (send == nullptr) break;
            s.note_send(now, send->verdict, accessory_pace);
            EXPECT_EQ(send->verdict, GateVerdict::move);
            sent.emplace_back(now, send->bytes[2]);
        }
    }
    ASSERT_EQ(sent.size(), 5U);
    for (std::size_t i = 1; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].first - sent[i - 1].first, 2ms);
        EXPECT_EQ(sent[i].second, sent[i - 1].second + 4);
    }
}

TEST(SchedulerTest, ABarrierBehindAWaitingMoveLetsItGoAtOnce) {
    Scheduler s;
    s.push(move(0, 1, 1));
    auto first = std::get<SendStep>(s.next(t_start, accessory_pace));
    s.note_send(t_start, first.verdict, accessory_pace);
    s.push(move(0, 2, 2));
    const Step held = s.next(t_start + 500us, accessory_pace);
    ASSERT_TRUE(std::holds_alternative<step::WaitUntil>(held));
    EXPECT_EQ(std::get<step::WaitUntil>(held).at, t_start + 2ms);
    EXPECT_EQ(s.counters().gate_waits, 1U);

    s.push(report(touch_report_kind, MoveClass::up, touch(0, 2, false), 3));
    const auto early = std::get<SendStep>(s.next(t_start + 600us, accessory_pace));
    EXPECT_EQ(early.verdict, GateVerdict::barrier_move);
    const auto up = std::get<SendStep>(s.next(t_start + 600us, accessory_pace));
    EXPECT_EQ(up.move_class, MoveClass::up);
    EXPECT_EQ(up.verdict, GateVerdict::ungated);
}

TEST(SchedulerTest, StopCancelsMovesKeepsTheRestAndIsTakenOnce) {
    Scheduler s;
    for (std::uint64_t i = 0; i < 20; ++i) s.push(move(static_cast<std::uint8_t>(i % 10), 1, i + 1));
    s.push(report(touch_report_kind, MoveClass::up, touch(0, 1, false), 30));
    const StopTaken stop = s.push(message::Stop{});
    EXPECT_TRUE(stop.taken);
    EXPECT_EQ(stop.cancelled_moves, 10U);  // ten contacts, folded to one move each
    EXPECT_FALSE(s.push(message::Stop{}).taken);
    const auto up = std::get<SendStep>(s.next(t_start, accessory_pace));
    EXPECT_EQ(up.move_class, MoveClass::up);
    EXPECT_TRUE(std::holds_alternative<step::End>(s.next(t_start, accessory_pace)));

    Scheduler only_moves;
    only_moves.push(move(1, 1, 1));
    only_moves.push(message::Stop{});
    EXPECT_TRUE(std::holds_alternative<step::End>(only_moves.next(t_start, accessory_pace)));
}

TEST(SchedulerTest, BarrierRulesByReportForm) {
    struct Case {
        const char* name;
        WorkerMessage first;
        WorkerMessage second;
        bool second_barrier;
    };
    std::vector<Case> cases;
    cases.push_back({"same buttons, no wheel", motion(1, 1, 0), motion(1, 1, 0), false});
    cases.push_back({"wheel", motion(1, 1, 0), motion(1, 0, 0, 1), true});
    cases.push_back({"touch down", move(0, 1, 1), report(touch_report_kind, MoveClass::down, touch(1, 1), 2), true});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scheduler s;
        s.push(std::move(c.first));
        s.push(report(keyboard_report_kind, MoveClass::other, Bytes(8, 0), 7));  // keeps them apart
        s.push(std::move(c.second));
        const Entry& last = s.entries().back();
        const bool barrier = std::visit(
            [](const auto& e) {
                if constexpr (requires { e.barrier; }) return e.barrier;
                return false;
            },
            last);
        EXPECT_EQ(barrier, c.second_barrier);
    }
}

}  // namespace
}  // namespace vokta::hid_session
