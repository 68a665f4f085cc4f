// The probe on a private X server, with pointer input injected through XTest.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "desktop/input/input_probe/native_capture_probe.hpp"
#include "desktop/input/input_probe/probe_test_support.hpp"
#include "platform/x11_input/x11_input_desktop.hpp"
#include "testing/display/xvfb.hpp"
#include "testing/eventually.hpp"
#include "testing/x_injector/x_injector.hpp"

namespace vokta::input_probe::testing {
namespace {

using vokta::testing::eventually;
using vokta::testing::x_injector::XInjector;

class X11Probe : public ::testing::Test {
protected:
    void SetUp() override {
        auto started = vokta::testing::display::XvfbDisplay::start();
        ASSERT_TRUE(started) << started.error().text;
        xvfb.emplace(std::move(*started));
        tester = XInjector::open(xvfb->name());
        ASSERT_TRUE(tester);
        window = tester->create_window(100, 200, 400, 300);
        tester->focus(window);
        tester->move_to(300, 350);
        host->set_window(platform::Result<platform::WindowId>(window));
        probe.emplace(ProbeParts{host,
                                 [this](platform::RawInputSink& sink) {
                                     return platform::x11_input::open_x11_input_desktop(sink, xvfb->name());
                                 },
                                 std::make_shared<mapping_capture::RawInputUsers>(),
                                 nullptr,
                                 nullptr,
                                 {},
                                 {}});
    }

    void TearDown() override { probe.reset(); }

    std::pair<std::int64_t, std::int64_t> travel() {
        std::int64_t dx = 0;
        std::int64_t dy = 0;
        for (const auto& batch : host->batches()) {
            dx += batch.dx;
            dy += batch.dy;
        }
        return {dx, dy};
    }

    // Every counted sample went out in a batch and none came in over fifty flush ticks: the
    // injected events already sit in the server's queue when the injector returns.
    bool quiet() {
        std::uint64_t seen = ~std::uint64_t{0};
        std::uint64_t since_tick = 0;
        return eventually([&] {
            const auto stats = probe->stats();
            std::uint64_t emitted = 0;
            for (const auto& batch : host->batches()) emitted += batch.samples;
            if (stats.rel_samples != seen || emitted != stats.rel_samples) {
                seen = stats.rel_samples;
                since_tick = stats.flush_ticks;
                return false;
            }
            return stats.flush_ticks >= since_tick + 50;
        });
    }

    std::optional<vokta::testing::display::XvfbDisplay> xvfb;
    std::unique_ptr<XInjector> tester;
    platform::WindowId window = 0;
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    std::optional<NativeCaptureProbe> probe;
};

TEST_F(X11Probe, State2SeesInjectedMotionAndClicks) {
    const auto started = probe->start(ProbeStartArgs{"state2", std::nullopt, 1000, false});
    ASSERT_TRUE(started) << started.error();
    // Motion injected before the registration holds is not seen; nudge until it is, then until
    // every counted sample has gone out in a batch.
    int nudge = 1;
    ASSERT_TRUE(eventually([&] {
        tester->move_by(nudge, 0);
        nudge = -nudge;
        return probe->stats().rel_samples > 0;
    }));
    ASSERT_TRUE(quiet());
    const auto before = travel();
    tester->move_by(12, -7);
    ASSERT_TRUE(eventually(
        [&] { return travel() == std::pair<std::int64_t, std::int64_t>{before.first + 12, before.second - 7}; }));
    const auto samples = probe->stats().rel_samples;
    tester->click(1);
    ASSERT_TRUE(eventually([&] { return probe->stats().rel_samples >= samples + 2; }));
    const auto stats = probe->stats();
    EXPECT_TRUE(stats.active);
    EXPECT_EQ(stats.mode, "state2");
    EXPECT_GT(stats.wm_input_total, 0U);
    EXPECT_GT(stats.flush_ticks, 0U);
    EXPECT_GT(stats.flush_emits, 0U);
    EXPECT_TRUE(stats.foreground);
}

TEST_F(X11Probe, ConfinementHoldsUntilTheForcedRelease) {
    ASSERT_TRUE(probe->start(ProbeStartArgs{"state1", CssRect{0, 0, 200, 100}, 250, false}));
    tester->move_by(-5000, 0);
    EXPECT_THAT(tester->pointer().x, ::testing::AllOf(::testing::Ge(100), ::testing::Le(300)));
    EXPECT_EQ(probe->stats().wm_input_total, 0U);
    probe->force_release();
    tester->move_by(-5000, 0);
    EXPECT_LT(tester->pointer().x, 100);
}

}  // namespace
}  // namespace vokta::input_probe::testing
