#include "desktop/input/input_probe/native_capture_probe.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <system_error>

#include "desktop/input/input_probe/probe_test_support.hpp"
#include "desktop/input/native_input/simulated_desktop.hpp"
#include "testing/eventually.hpp"

namespace vokta::input_probe::testing {
namespace {

using mapping_capture::RawInputUser;
using vokta::testing::eventually;
using native_input::testing::SimulatedDesktop;
using platform::RawMousePacket;
using platform::ScreenRect;

constexpr platform::WindowId probe_window = 7;
constexpr ScreenRect client_rect{100, 200, 500, 500};

RawMousePacket relative(std::int32_t dx, std::int32_t dy, std::uint16_t buttons = 0) {
    RawMousePacket packet;
    packet.dx = dx;
    packet.dy = dy;
    packet.button_flags = buttons;
    return packet;
}

RawMousePacket absolute(std::int32_t x, std::int32_t y) {
    RawMousePacket packet = relative(x, y);
    packet.flags = RawMousePacket::move_absolute;
    return packet;
}

ProbeStartArgs args(std::string mode, std::optional<CssRect> clip = {}, std::uint32_t hz = 250,
                    bool count_only = false) {
    return ProbeStartArgs{std::move(mode), clip, hz, count_only};
}

class ProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        desktop->add_window(probe_window, {{{100, 200}, 400, 300}, 96});
        desktop->set_foreground(probe_window);
        host->set_window(platform::Result<platform::WindowId>(probe_window));
    }

    NativeCaptureProbe& make(ThreadSpawner spawn = {}) {
        probe.emplace(
            ProbeParts{host,
                       [this](platform::RawInputSink& s) -> platform::Result<std::shared_ptr<platform::InputDesktop>> {
                           if (no_display) {
                               return std::unexpected(platform::Error{0, "cannot open display"});
                           }
                           sink = &s;
                           return desktop;
                       },
                       users,
                       &wall,
                       pacer,
                       std::move(spawn),
                       {}});
        return *probe;
    }

    // Starts and waits until the first tick is over (and, in "state2", the mouse registration).
    // The tick counter moves as a tick begins; only the flush thread's return to the pacer says
    // that the tick took its sums, so a packet posted after this lands in the next one.
    ProbeStats start(const ProbeStartArgs& start_args) {
        const std::uint64_t waits = pacer->waits();
        auto started = probe->start(start_args);
        EXPECT_TRUE(started) << started.error();
        EXPECT_TRUE(eventually([&] { return pacer->waits() > waits; }));
        if (start_args.mode == "state2") {
            EXPECT_TRUE(eventually([&] { return desktop->registered().contains(platform::RawInputUsage::mouse); }));
        }
        return started.value_or(ProbeStats{});
    }

    // Runs `ticks` flush ticks and waits until the last one is over, its batch sent.
    void tick(int ticks = 1) {
        const std::uint64_t target = pacer->release(ticks);
        ASSERT_TRUE(eventually([&] { return pacer->settled(target); }));
    }

    // Hands a packet to the raw-input thread and, while the probe takes packets, waits until it
    // was counted, so a following tick sees it.
    void post(const RawMousePacket& packet) {
        const ProbeStats before = probe->stats();
        sink->post(platform::RawInputMessage{packet, false});
        if (before.active && before.mode == "state2") {
            const std::uint64_t handled = before.rel_samples + before.abs_samples_dropped + 1;
            ASSERT_TRUE(eventually([&] {
                const ProbeStats now = probe->stats();
                return now.rel_samples + now.abs_samples_dropped >= handled;
            }));
        }
    }

    std::shared_ptr<SimulatedDesktop> desktop = std::make_shared<SimulatedDesktop>();
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    std::shared_ptr<mapping_capture::RawInputUsers> users = std::make_shared<mapping_capture::RawInputUsers>();
    std::shared_ptr<GatedPacer> pacer = std::make_shared<GatedPacer>();
    vokta::testing::FakeWallClock wall{
        std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'123))};
    platform::RawInputSink* sink = nullptr;
    bool no_display = false;
    std::optional<NativeCaptureProbe> probe;  // last: stopped before the doubles go
};

TEST_F(ProbeTest, RefusedStartsAnswerTheirCodeAndLeaveTheProbeOff) {
    const struct {
        const char* name;
        ProbeStartArgs start;
        bool native_input_runs;
        bool mapping_active;
        std::optional<platform::Result<platform::WindowId>> window;
        bool no_display;
        std::string error;
    } cases[] = {
        {"native input", args("state2"), true, false, probe_window, false, "raw_input_in_use_by_mapping"},
        {"mapping capture", args("state2"), false, true, probe_window, false, "raw_input_in_use_by_mapping"},
        {"state1 bare", args("state1"), false, false, probe_window, false, "probe_state1_needs_clip"},
        {"off", args("off"), false, false, probe_window, false, "probe_bad_mode: off"},
        {"case", args("State2"), false, false, probe_window, false, "probe_bad_mode: State2"},
        {"no window", args("state2"), false, false, std::nullopt, false, "probe_window_not_open"},
        {"no handle", args("state2"), false, false, std::unexpected(platform::Error{0, "unrealized"}), false,
         "probe_hwnd_failed: unrealized"},
        {"no display", args("state2"), false, false, probe_window, true, "probe_hwnd_failed: cannot open display"},
    };
    make();
    for (const auto& c : cases) {
        users->set_query(RawInputUser::native_input, [&] { return c.native_input_runs; });
        users->set_query(RawInputUser::mapping_capture, [&] { return c.mapping_active; });
        host->set_window(c.window);
        no_display = c.no_display;
        const auto started = probe->start(c.start);
        ASSERT_FALSE(started) << c.name;
        EXPECT_EQ(started.error(), c.error) << c.name;
        EXPECT_FALSE(probe->active()) << c.name;
        EXPECT_EQ(probe->stats().mode, "off") << c.name;
        EXPECT_FALSE(desktop->confinement()) << c.name;
    }
}

TEST_F(ProbeTest, ActiveProbeKeepsNativeInputOutButNotTheMappingCapture) {
    make();
    EXPECT_EQ(users->refusal(RawInputUser::native_input), std::nullopt);
    start(args("state2"));
    EXPECT_EQ(users->refusal(RawInputUser::native_input), "raw_input_in_use_by_probe");
    EXPECT_EQ(users->refusal(RawInputUser::mapping_capture), std::nullopt);
    const auto stopped = probe->stop();
    EXPECT_FALSE(stopped.active);
    EXPECT_EQ(users->refusal(RawInputUser::native_input), std::nullopt);
}

TEST_F(ProbeTest, PacketsBetweenTwoTicksBecomeOneBatch) {
    const struct {
        const char* name;
        std::vector<RawMousePacket> packets;
        std::int64_t dx;
        std::int64_t dy;
        std::uint64_t samples;
        std::uint64_t abs_dropped;
    } cases[] = {
        {"motion and a still packet", {relative(2, 0), relative(3, -1), relative(0, 0)}, 5, -1, 3, 0},
        {"click without motion", {relative(0, 0, 0x0001)}, 0, 0, 1, 0},
        {"absolute dropped", {relative(4, 4), absolute(30000, 30000)}, 4, 4, 1, 1},
    };
    make();
    for (const auto& c : cases) {
        start(args("state2"));
        for (const auto& packet : c.packets) {
            post(packet);
        }
        tick();
        const auto batches = host->batches();
        ASSERT_FALSE(batches.empty()) << c.name;
        const auto& last = batches.back();
        EXPECT_EQ(last.seq, 1U) << c.name;
        EXPECT_EQ(last.dx, c.dx) << c.name;
        EXPECT_EQ(last.dy, c.dy) << c.name;
        EXPECT_EQ(last.samples, c.samples) << c.name;
        EXPECT_EQ(last.wm_input_total, c.packets.size()) << c.name;
        EXPECT_EQ(last.abs_dropped, c.abs_dropped) << c.name;
        EXPECT_DOUBLE_EQ(last.emit_ts_ms, 1'700'000'000'123.0) << c.name;
        const auto stats = probe->stats();
        EXPECT_EQ(stats.rel_samples, c.samples) << c.name;
        EXPECT_EQ(stats.flush_emits, 1U) << c.name;
        (void)probe->stop();
    }
}

TEST_F(ProbeTest, SeqCountsBatchesAndEmptyTicksSendNothing) {
    make();
    start(args("state2"));
    post(relative(1, 1));
    tick();
    tick(3);
    post(relative(-1, 0));
    tick();
    const auto batches = host->batches();
    ASSERT_EQ(batches.size(), 2U);
    EXPECT_EQ(batches[0].seq, 1U);
    EXPECT_EQ(batches[1].seq, 2U);
    EXPECT_EQ(batches[1].dx, -1);
}

TEST_F(ProbeTest, CountOnlyCountsAndPacesButEmitsNothing) {
    make();
    start(args("state2", std::nullopt, 250, true));
    post(relative(5, 5));
    tick();
    post(relative(1, 0));
    tick();
    const auto stats = probe->stats();
    EXPECT_TRUE(host->batches().empty());
    EXPECT_EQ(stats.flush_emits, 0U);
    EXPECT_EQ(stats.rel_samples, 2U);
    EXPECT_GE(stats.flush_ticks, 3U);
}

TEST_F(ProbeTest, FailedEmissionsAreCounted) {
    make();
    start(args("state2"));
    host->fail_emits(true);
    post(relative(1, 0));
    tick();
    const auto stats = probe->stats();
    EXPECT_EQ(stats.emit_errors, 1U);
    EXPECT_EQ(stats.flush_emits, 0U);
    EXPECT_EQ(stats.emit_us_avg, 0U);
}

TEST_F(ProbeTest, State1ConfinesToTheScaledRectangleWithoutRawInput) {
    desktop->set_dpi(probe_window, 144);
    make();
    const auto started = start(args("state1", CssRect{0, 0, 100, 50}));
    const ScreenRect expected{100, 200, 200, 250};
    EXPECT_EQ(desktop->confinement(), expected);
    EXPECT_EQ(started.clip_expected, (std::vector<std::int64_t>{100, 200, 200, 250}));
    EXPECT_EQ(started.clip_actual, (std::vector<std::int64_t>{100, 200, 200, 250}));
    EXPECT_TRUE(started.foreground);
    EXPECT_EQ(started.hwnd, static_cast<std::int64_t>(probe_window));
    post(relative(3, 3));
    tick();
    EXPECT_FALSE(desktop->registered().contains(platform::RawInputUsage::mouse));
    EXPECT_EQ(probe->stats().wm_input_total, 0U);
    EXPECT_TRUE(host->batches().empty());
    // The stored rectangle is device-independent: at 100 % the next re-clip check shrinks it.
    desktop->set_dpi(probe_window, 96);
    tick(13);
    EXPECT_EQ(desktop->confinement(), (ScreenRect{100, 200, 167, 233}));
}

TEST_F(ProbeTest, State2ConfinesToTheClientAndWarpsFromTheEdges) {
    make();
    const auto started = start(args("state2", CssRect{10, 10, 20, 20}));
    EXPECT_EQ(desktop->confinement(), client_rect);
    EXPECT_EQ(started.mode, "state2");
    EXPECT_EQ(desktop->exclusive_window(), probe_window);
    desktop->set_cursor_position({102, 350});
    tick();
    EXPECT_EQ(desktop->cursor(), (platform::ScreenPoint{300, 350}));
    EXPECT_GE(probe->stats().warps, 1U);
}

TEST_F(ProbeTest, ReclipCountsALostConfinementOnlyInTheForeground) {
    make();
    start(args("state2"));
    desktop->set_foreground(0);
    desktop->drop_confinement();
    tick(13);
    EXPECT_FALSE(desktop->confinement());
    EXPECT_EQ(probe->stats().reclips, 0U);
    desktop->set_foreground(probe_window);
    tick(13);
    EXPECT_EQ(desktop->confinement(), client_rect);
    EXPECT_EQ(probe->stats().reclips, 1U);
}

TEST_F(ProbeTest, SecondStartStopsTheFirstAndStartsFresh) {
    make();
    start(args("state2"));
    post(relative(9, 9));
    tick();
    start(args("state2", std::nullopt, 500));
    const auto stats = probe->stats();
    EXPECT_EQ(stats.rel_samples, 0U);
    EXPECT_EQ(stats.flush_emits, 0U);
    EXPECT_EQ(desktop->mouse_registrations(), 2);
    post(relative(1, 2));
    tick();
    EXPECT_EQ(host->batches().back().seq, 1U);
}

TEST_F(ProbeTest, StopAndForcedReleaseFreeEverything) {
    const struct {
        const char* name;
        bool forced;
        std::int64_t hwnd_after;
    } cases[] = {{"stop", false, static_cast<std::int64_t>(probe_window)}, {"forced", true, 0}};
    make();
    for (const auto& c : cases) {
        start(args("state2"));
        ASSERT_TRUE(desktop->confinement()) << c.name;
        if (c.forced) {
            probe->force_release();
        } else {
            (void)probe->stop();
        }
        EXPECT_FALSE(desktop->confinement()) << c.name;
        EXPECT_TRUE(eventually([&] { return !desktop->registered().contains(platform::RawInputUsage::mouse); }))
            << c.name;
        const auto stats = probe->stats();
        EXPECT_FALSE(stats.active) << c.name;
        EXPECT_EQ(stats.mode, "off") << c.name;
        EXPECT_EQ(stats.clip_expected, std::nullopt) << c.name;
        EXPECT_EQ(stats.achieved_hz, 0.0) << c.name;
        EXPECT_EQ(stats.hwnd, c.hwnd_after) << c.name;
    }
    // A start after a forced release joins the threads left behind and runs normally.
    start(args("state2"));
    post(relative(2, 2));
    tick();
    EXPECT_EQ(host->batches().back().dx, 2);
}

TEST_F(ProbeTest, FailedThreadStartUndoesTheStartBeforeAnswering) {
    const struct {
        const char* thread;
        const char* prefix;
    } cases[] = {{"native-probe-rawinput", "probe_rawinput_thread_failed: "},
                 {"native-probe-flush", "probe_thread_spawn_failed: "}};
    for (const auto& c : cases) {
        const std::string failing = c.thread;
        make([failing, plain = plain_thread_spawner()](std::string name, std::function<void()> body) {
            if (name == failing) {
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            return plain(std::move(name), std::move(body));
        });
        const auto started = probe->start(args("state2"));
        ASSERT_FALSE(started) << c.thread;
        EXPECT_TRUE(started.error().starts_with(c.prefix)) << started.error();
        EXPECT_FALSE(probe->active()) << c.thread;
        EXPECT_FALSE(desktop->confinement()) << c.thread;
        // The raw-input thread was joined: its registration is gone by the time of the answer.
        EXPECT_FALSE(desktop->registered().contains(platform::RawInputUsage::mouse)) << c.thread;
        EXPECT_EQ(users->refusal(RawInputUser::native_input), std::nullopt) << c.thread;
        EXPECT_EQ(probe->stats().clip_expected, std::nullopt) << c.thread;
        probe.reset();
    }
}

TEST_F(ProbeTest, AchievedRateFollowsTheTicksOverTheFlushThreadsTime) {
    make();
    start(args("state2", std::nullopt, 500));
    tick(99);
    // 100 ticks (the first at once) over 99 periods of 2 ms.
    EXPECT_NEAR(probe->stats().achieved_hz, 100.0 / 0.198, 1e-6);
}

}  // namespace
}  // namespace vokta::input_probe::testing
