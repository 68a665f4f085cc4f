#include "desktop/input/mapping_capture/flush_loop.hpp"

#include <gtest/gtest.h>

#include "desktop/input/mapping_capture/capture_records.hpp"
#include "desktop/input/mapping_window/fake_shell.hpp"
#include "desktop/input/native_input/simulated_desktop.hpp"
#include "testing/case_names.hpp"
#include "testing/fake_clock.hpp"

namespace vokta::mapping_capture {
namespace {

using namespace std::chrono_literals;

struct RateCase {
    bool motion_to_webview;
    std::uint32_t stored;
    std::uint32_t rate;
    friend void PrintTo(const RateCase& c, std::ostream* os) {
        *os << (c.motion_to_webview ? "webview " : "") << "stored " << c.stored << " hz";
    }
};

class TickRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(TickRate, FollowsTheWebAppRuleAndTheClamp) {
    EXPECT_EQ(tick_rate(GetParam().motion_to_webview, GetParam().stored), GetParam().rate);
}

INSTANTIATE_TEST_SUITE_P(Rates, TickRate,
                         ::testing::Values(RateCase{false, 240, 240}, RateCase{false, 5, 30},
                                           RateCase{false, 8000, 1000}, RateCase{true, 1000, 125},
                                           RateCase{true, 30, 125}),
                         case_names::by_printout);

// How many ticks run at once when the thread wakes `late_periods` after its deadline, and where
// the schedule stands afterwards.
struct LateCase {
    int late_periods;
    int ticks_at_once;
    int next_deadline_after_wake;  // in periods
    friend void PrintTo(const LateCase& c, std::ostream* os) { *os << "late " << c.late_periods << " periods"; }
};

class LateTick : public ::testing::TestWithParam<LateCase> {};

TEST_P(LateTick, DropsMissedTicksOnlyBeyondEightPeriods) {
    const auto period = tick_period(100);
    const Instant first{1s};
    const Instant woke = first + period * GetParam().late_periods;
    Instant deadline = first;
    int ticks = 0;
    while (true) {
        deadline = tick_deadline(deadline, woke, period);
        if (woke < deadline) {
            break;
        }
        ++ticks;
        deadline += period;
    }
    EXPECT_EQ(ticks, GetParam().ticks_at_once);
    EXPECT_EQ(deadline, woke + period * GetParam().next_deadline_after_wake);
}

INSTANTIATE_TEST_SUITE_P(Wakes, LateTick,
                         ::testing::Values(LateCase{0, 1, 1}, LateCase{3, 4, 1}, LateCase{8, 9, 1}, LateCase{20, 1, 1}),
                         case_names::by_printout);

class FlushTick : public ::testing::Test {
protected:
    static constexpr platform::WindowId window = 7;

    FlushTick() {
        desktop->add_window(window, {{{100, 100}, 800, 600}, 96});
        desktop->set_foreground(window);
        services.monotonic = &clock;
        services.wall = &wall;
        services.accumulate_motion = [this](std::int64_t dx, std::int64_t dy, std::optional<MotionTrace> trace) {
            taken.push_back({dx, dy});
            traces.push_back(std::move(trace));
            return engine_takes;
        };
        services.io_log_enabled = [this] { return io_log; };
        shared.app = &shell;
        shared.mapping_window = window;
        shared.mode = CaptureMode::state2;
        shared.active = true;
    }

    void add(std::int64_t dx, std::int64_t dy, std::int64_t samples) {
        shared.sums.dx += dx;
        shared.sums.dy += dy;
        shared.sums.pending += samples;
    }

    void tick() {
        clock.advance(8ms);
        loop.tick(clock.now(), clock.now(), 125);
    }

    vokta::testing::FakeMonotonicClock clock{Instant{10s}};
    vokta::testing::FakeWallClock wall;
    std::shared_ptr<native_input::testing::SimulatedDesktop> desktop =
        std::make_shared<native_input::testing::SimulatedDesktop>();
    CaptureServices services;
    CaptureShared shared;
    mapping_window::testing::FakeShell shell;
    bool engine_takes = true;
    bool io_log = false;
    std::vector<std::pair<std::int64_t, std::int64_t>> taken;
    std::vector<std::optional<MotionTrace>> traces;
    FlushLoop loop{shared, services, desktop, clock.now()};
};

TEST_F(FlushTick, HandsOneBatchPerTickToTheEngine) {
    add(5, -1, 2);
    tick();
    tick();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0], (std::pair<std::int64_t, std::int64_t>(5, -1)));
    EXPECT_EQ(shared.counters.flush_emits.load(), 1u);
    EXPECT_EQ(loop.empty_ticks(), 1u);
    EXPECT_TRUE(shell.sent_events(motion_event).empty());
}

struct DeliveryCase {
    const char* name;
    bool engine_takes;
    bool motion_to_webview;
    bool emit_fails;
    std::size_t engine_calls;
    std::uint64_t flush_emits;
    std::uint64_t emit_errors;
    std::size_t events;
    friend void PrintTo(const DeliveryCase& c, std::ostream* os) { *os << c.name; }
};

class Delivery : public FlushTick, public ::testing::WithParamInterface<DeliveryCase> {};

TEST_P(Delivery, FallsBackToTheMappingWindowWhenTheEngineDoesNotTakeIt) {
    const auto& c = GetParam();
    engine_takes = c.engine_takes;
    shared.motion_to_webview = c.motion_to_webview;
    shell.fail_emits = c.emit_fails;
    add(5, -1, 2);
    tick();
    EXPECT_EQ(taken.size(), c.engine_calls);
    EXPECT_EQ(shared.counters.flush_emits.load(), c.flush_emits);
    EXPECT_EQ(shared.counters.emit_errors.load(), c.emit_errors);
    const auto events = shell.sent_events(motion_event);
    ASSERT_EQ(events.size(), c.events);
    if (!events.empty()) {
        EXPECT_EQ(events[0].to, "mapping");
        EXPECT_EQ(events[0].payload, R"({"seq":1,"dx":5,"dy":-1,"samples":2,"source":"rawinput","timestampMs":0.0})");
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, Delivery,
                         ::testing::Values(DeliveryCase{"engine", true, false, false, 1, 1, 0, 0},
                                           DeliveryCase{"no_engine", false, false, false, 1, 1, 0, 1},
                                           DeliveryCase{"webview", true, true, false, 0, 1, 0, 1},
                                           DeliveryCase{"emit_fails", false, false, true, 1, 0, 1, 0}),
                         case_names::by_name);

TEST_F(FlushTick, DropsMotionOutsideStateTwo) {
    shared.mode = CaptureMode::state1;
    add(3, 3, 1);
    tick();
    EXPECT_TRUE(taken.empty());
    EXPECT_EQ(shared.sums.pending.load(), 0);
}

TEST_F(FlushTick, TracesTheTickWhileTheIoLogIsOn) {
    io_log = true;
    tick();  // the switch is seen and the timing list starts afresh
    {
        const std::scoped_lock lock(shared.sample_mutex);
        for (int i = 0; i < 64; ++i) {
            shared.timing.instants.push_back(clock.now());
        }
        shared.timing.did_not_fit = 6;
        shared.timing.all_samples = 70;
    }
    add(70, 0, 70);
    tick();
    ASSERT_EQ(traces.size(), 1u);
    ASSERT_TRUE(traces[0]);
    EXPECT_EQ(traces[0]->samples.size(), 64u);
    EXPECT_EQ(traces[0]->did_not_fit, 6u);
    EXPECT_EQ(traces[0]->all_samples, 70u);
    EXPECT_EQ(traces[0]->since_previous_tick, 8ms);
    EXPECT_EQ(traces[0]->empty_ticks, 1u);
    EXPECT_EQ(traces[0]->flush_hz, 125u);
}

TEST_F(FlushTick, WarpsTheCursorOffTheEdgeInStateTwo) {
    shared.expected_clip.store({100, 100, 900, 700});
    ASSERT_TRUE(desktop->set_cursor_position({102, 400}));
    tick();
    EXPECT_EQ(desktop->cursor(), (platform::ScreenPoint{500, 400}));
    EXPECT_EQ(shared.counters.warps.load(), 1u);
}

TEST_F(FlushTick, CountsAReclipOnlyWhenTheConfinementWasLostUnchanged) {
    shared.expected_clip.store({100, 100, 900, 700});
    desktop->drop_confinement();
    clock.advance(50ms);
    tick();
    EXPECT_EQ(shared.counters.reclips.load(), 1u);
    EXPECT_EQ(desktop->confinement(), (platform::ScreenRect{100, 100, 900, 700}));
}

}  // namespace
}  // namespace vokta::mapping_capture
