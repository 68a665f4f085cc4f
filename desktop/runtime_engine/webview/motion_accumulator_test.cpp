#include "desktop/runtime_engine/webview/motion_accumulator.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/case_names.hpp"
#include "testing/fake_clock.hpp"

namespace vokta::runtime_engine::webview {
namespace {

constexpr std::int64_t max64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t min64 = std::numeric_limits<std::int64_t>::min();

enum class Path : std::uint8_t { stopped, native, webview };

// The bridge slot as the accumulator sees it, with a real web-view channel behind it.
class FakeBridge final : public MotionBridge {
public:
    bool with_webview(const std::function<bool(const WebViewSender&)>& step) override {
        const std::scoped_lock lock(mutex);
        return path == Path::webview && step(channel.sender);
    }

    std::mutex mutex;  // the bridge lock
    Path path = Path::webview;
    WebViewChannel channel = make_webview_channel();
};

// A clock that runs a hook when read, to act in the gap between a take and its flag clearing.
class HookedClock final : public platform::MonotonicClock {
public:
    [[nodiscard]] std::chrono::steady_clock::time_point now() const override {
        if (hook) {
            std::exchange(hook, nullptr)();
        }
        return std::chrono::steady_clock::time_point(std::chrono::seconds(5));
    }
    mutable std::function<void()> hook;
};

CaptureMotionBatch batch_with(std::size_t samples, std::uint32_t dropped = 0) {
    CaptureMotionBatch batch;
    for (std::size_t i = 0; i < samples; ++i) {
        batch.samples.push_back(MotionInstant{10, static_cast<std::uint32_t>(i)});
    }
    batch.dropped = dropped;
    batch.samples_counted = samples;
    return batch;
}

class MotionAccumulatorTest : public ::testing::Test {
protected:
    MotionAccumulatorTest() { accumulator.set_enabled(true); }

    bool add(std::int64_t dx, std::int64_t dy, std::optional<CaptureMotionBatch> batch = std::nullopt) {
        return accumulate_motion(accumulator, bridge, dx, dy, std::move(batch));
    }
    std::size_t messages_waiting() const { return bridge.channel.receiver->queued(); }
    std::vector<TakenMotion> take() {
        std::vector<TakenMotion> taken;
        accumulator.take([&taken](TakenMotion motion) { taken.push_back(std::move(motion)); });
        return taken;
    }

    HookedClock clock;
    MotionAccumulator accumulator{MotionAccumulatorOptions{&clock, nullptr}};
    FakeBridge bridge;
};

TEST_F(MotionAccumulatorTest, TwoFlushesBeforeTheEngineRunsGiveOneMessageAndOneTake) {
    EXPECT_TRUE(add(5, -3));
    EXPECT_TRUE(add(2, 1));
    EXPECT_EQ(messages_waiting(), 1U);

    const std::vector<TakenMotion> taken = take();

    ASSERT_EQ(taken.size(), 1U);
    EXPECT_EQ(taken[0].dx, 7);
    EXPECT_EQ(taken[0].dy, -2);
    EXPECT_FALSE(taken[0].batch.has_value());
    EXPECT_FALSE(accumulator.flush_pending());
    EXPECT_TRUE(add(1, 1));
    EXPECT_EQ(messages_waiting(), 2U) << "after a take the next motion sends a new notice";
}

struct SaturationCase {
    std::string name;
    std::int64_t first;
    std::int64_t second;
    std::int64_t sum;
    friend void PrintTo(const SaturationCase& c, std::ostream* os) { *os << c.name; }
};

class MotionSaturation : public MotionAccumulatorTest, public ::testing::WithParamInterface<SaturationCase> {};

TEST_P(MotionSaturation, SumsStopAtTheLimits) {
    const SaturationCase& c = GetParam();
    add(c.first, -(c.first / 2));
    add(c.second, -(c.second / 2));
    const MotionAccumulator::Snapshot held = accumulator.snapshot();
    EXPECT_EQ(held.dx, c.sum);
    EXPECT_EQ(held.dy, -(c.first / 2) - c.second / 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, MotionSaturation,
                         ::testing::Values(SaturationCase{"at_max_stays", max64, 1, max64},
                                           SaturationCase{"past_max_stops", max64 - 1, 5, max64},
                                           SaturationCase{"at_min_stays", min64, -1, min64},
                                           SaturationCase{"back_from_max", max64, -1, max64 - 1}),
                         case_names::by_name);

TEST_F(MotionAccumulatorTest, KeepsAtMost256SamplesAndCountsTheRestAsDropped) {
    add(1, 0, batch_with(300, 2));
    MotionAccumulator::Snapshot held = accumulator.snapshot();
    ASSERT_TRUE(held.batch);
    EXPECT_EQ(held.batch->batch.samples.size(), 256U);
    EXPECT_EQ(held.batch->batch.dropped, 2U + 44U);
    EXPECT_EQ(held.batch->batch.samples.back(), (MotionInstant{10, 255}));

    add(1, 0, batch_with(10, 1));
    held = accumulator.snapshot();
    EXPECT_EQ(held.batch->batch.samples.size(), 256U);
    EXPECT_EQ(held.batch->batch.dropped, 46U + 1U + 10U);
    EXPECT_EQ(held.batch->batch.samples_counted, 310U);
    EXPECT_EQ(held.batch->merged, 2U);
}

TEST_F(MotionAccumulatorTest, MergeTakesLatestFlushValuesAndKeepsTheFirstPreviousArrival) {
    // Samples, flush time, tick, lateness, previous arrival, rate, empty ticks.
    const auto flushed = [](std::size_t samples, std::uint64_t flush_s, std::uint32_t tick_ns, std::uint32_t late_ns,
                            MotionInstant prev, std::uint32_t hz, std::uint32_t empty) {
        CaptureMotionBatch batch = batch_with(samples);
        batch.flush_at = MotionInstant{flush_s, 0};
        batch.flush_tick = MotionInstant{0, tick_ns};
        batch.flush_late_max = MotionInstant{0, late_ns};
        batch.prev_arrival = prev;
        batch.flush_hz = hz;
        batch.empty_ticks = empty;
        return batch;
    };
    const CaptureMotionBatch first = flushed(2, 1, 8'000'000, 900, MotionInstant{0, 77}, 125, 2);
    const CaptureMotionBatch second = flushed(3, 2, 4'000'000, 500, MotionInstant{1, 5}, 250, 3);

    add(0, 0, first);
    add(0, 0, second);

    const AccumulatedMotionBatch merged = *accumulator.snapshot().batch;
    EXPECT_EQ(merged.batch.samples.size(), 5U);
    EXPECT_EQ(merged.batch.flush_at, second.flush_at);
    EXPECT_EQ(merged.batch.flush_tick, second.flush_tick);
    EXPECT_EQ(merged.batch.flush_late_max, first.flush_late_max);
    EXPECT_EQ(merged.batch.prev_arrival, first.prev_arrival);
    EXPECT_EQ(merged.batch.flush_hz, 250U);
    EXPECT_EQ(merged.batch.empty_ticks, 5U);
    EXPECT_EQ(merged.arrived, MotionInstant::from(clock.now()));
}

struct RefusalCase {
    std::string name;
    std::function<void(MotionAccumulator&, FakeBridge&)> arrange;
    bool keeps_earlier_motion;
    friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

class MotionRefusal : public MotionAccumulatorTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(MotionRefusal, RefusesAndTakesNothingOver) {
    const RefusalCase& c = GetParam();
    ASSERT_TRUE(add(3, 4));
    c.arrange(accumulator, bridge);

    EXPECT_FALSE(add(10, 10, batch_with(5)));

    const MotionAccumulator::Snapshot held = accumulator.snapshot();
    EXPECT_EQ(held.dx, c.keeps_earlier_motion ? 3 : 0);
    EXPECT_EQ(held.dy, c.keeps_earlier_motion ? 4 : 0);
    EXPECT_FALSE(held.batch.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MotionRefusal,
    ::testing::Values(
        RefusalCase{"native_path", [](MotionAccumulator&, FakeBridge& b) { b.path = Path::native; }, true},
        RefusalCase{"no_engine", [](MotionAccumulator&, FakeBridge& b) { b.path = Path::stopped; }, true},
        RefusalCase{"after_cancel", [](MotionAccumulator& a, FakeBridge&) { a.disable_and_reset(); }, false}),
    case_names::by_name);

TEST_F(MotionAccumulatorTest, BrokenChannelLeavesNoFlushPending) {
    bridge.channel.receiver.reset();
    EXPECT_FALSE(add(1, 2));
    EXPECT_FALSE(accumulator.flush_pending());
    EXPECT_FALSE(accumulator.snapshot().batch.has_value());
}

TEST_F(MotionAccumulatorTest, CancelRefusesUntilAWebViewStartEnablesAgain) {
    accumulator.disable_and_reset();
    EXPECT_FALSE(add(1, 1));
    accumulator.reset();
    accumulator.clear_flush_pending();
    accumulator.set_enabled(true);
    EXPECT_TRUE(add(1, 1));
}

TEST_F(MotionAccumulatorTest, ABatchWithoutMotionIsStillTaken) {
    EXPECT_TRUE(add(0, 0, batch_with(3)));
    EXPECT_EQ(messages_waiting(), 1U);
    const std::vector<TakenMotion> taken = take();
    ASSERT_EQ(taken.size(), 1U);
    EXPECT_EQ(taken[0].dx, 0);
    ASSERT_TRUE(taken[0].batch);
    EXPECT_EQ(taken[0].batch->batch.samples.size(), 3U);
}

TEST_F(MotionAccumulatorTest, MotionArrivingBeforeTheFlagClearsIsTakenInTheSameHandling) {
    add(5, 5);
    bool late_taken = false;
    clock.hook = [this, &late_taken] { late_taken = add(1, 0); };

    const std::vector<TakenMotion> taken = take();

    EXPECT_TRUE(late_taken);
    ASSERT_EQ(taken.size(), 2U);
    EXPECT_EQ(taken[0].dx, 5);
    EXPECT_EQ(taken[1].dx, 1);
    EXPECT_EQ(messages_waiting(), 1U) << "the late motion sent no notice of its own";
    EXPECT_FALSE(accumulator.flush_pending());
}

TEST_F(MotionAccumulatorTest, AFailedHolderLeavesAnEmptyAccumulatorBehind) {
    int merges = 0;
    MotionAccumulator failing{MotionAccumulatorOptions{&clock, [&merges] {
                                                           if (++merges == 2) {
                                                               throw std::runtime_error("failed mid-merge");
                                                           }
                                                       }}};
    failing.set_enabled(true);
    ASSERT_TRUE(accumulate_motion(failing, bridge, 1, 1, batch_with(2)));

    EXPECT_THROW((void)accumulate_motion(failing, bridge, 5, 5, batch_with(2)), std::runtime_error);

    EXPECT_TRUE(accumulate_motion(failing, bridge, 2, 3, std::nullopt));
    const MotionAccumulator::Snapshot held = failing.snapshot();
    EXPECT_EQ(held.dx, 2);
    EXPECT_EQ(held.dy, 3);
    EXPECT_FALSE(held.batch.has_value());
}

TEST(MotionAccumulatorThreads, ProducersAndTheEngineKeepEveryCountAndOneNoticeAtMost) {
    constexpr int producers = 4;
    constexpr int per_producer = 2000;
    MotionAccumulator accumulator;
    accumulator.set_enabled(true);
    FakeBridge bridge;
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([&] {
            for (int i = 0; i < per_producer; ++i) {
                EXPECT_TRUE(accumulate_motion(accumulator, bridge, 1, -2, std::nullopt));
            }
        });
    }
    std::int64_t dx = 0;
    std::int64_t dy = 0;
    std::size_t extra_waiting = 0;
    while (dx < std::int64_t{producers} * per_producer) {
        const Received received = bridge.channel.receiver->receive(std::chrono::seconds(30));
        if (received.status != ReceiveStatus::message) {
            ADD_FAILURE() << "motion was added but no notice came";
            break;
        }
        extra_waiting += bridge.channel.receiver->queued();
        accumulator.take([&](TakenMotion taken) {
            dx += taken.dx;
            dy += taken.dy;
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(dx, std::int64_t{producers} * per_producer);
    EXPECT_EQ(dy, -2 * std::int64_t{producers} * per_producer);
    EXPECT_EQ(extra_waiting, 0U);
}

}  // namespace
}  // namespace vokta::runtime_engine::webview
