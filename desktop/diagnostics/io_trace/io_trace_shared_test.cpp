#include "desktop/diagnostics/io_trace/io_trace_shared.hpp"

#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log/testing.hpp"
#include "testing/fake_clock.hpp"

namespace vokta::io_trace {
namespace {

TEST(IoTraceRecorderTest, NothingIsSentWhileTheHandleIsOffOrNoSessionIsActive) {
    testing::FakeMonotonicClock clock;
    auto shared = std::make_shared<IoTraceShared>(8, clock);
    IoTraceRecorder off(shared);
    off.record_mark("all");
    off.post(WheelRecord{1.0, clock.now()});
    IoTraceRecorder on(shared);
    on.set_enabled(true);
    on.set_enabled(false);
    shared->post(WheelRecord{1.0, clock.now()});  // a poster without a handle, no session
    // The start and stop messages only.
    EXPECT_EQ(shared->channel()->size(), 2U);
    EXPECT_EQ(shared->dropped(), 0U);
}

TEST(IoTraceRecorderTest, APostBeforeAnyEngineIsDiscardedUncounted) {
    ASSERT_EQ(detail::installed_trace(), nullptr) << "no test of this binary builds the process trace";
    EXPECT_FALSE(trace_active());
    post_if_active(HidStopCancelRecord{3, Instant{}});
    post_if_active_with([](Instant at) { return HidStopCancelRecord{1, at}; });
}

TEST(IoTraceRecorderTest, ReleasingAHandleDoesNotEndTheSession) {
    testing::FakeMonotonicClock clock;
    auto shared = std::make_shared<IoTraceShared>(8, clock);
    {
        IoTraceRecorder recorder(shared);
        recorder.set_enabled(true);
    }
    EXPECT_EQ(shared->current_generation(), 1U);
    ASSERT_TRUE(shared->session());
    EXPECT_EQ(shared->session()->generation, 1U);
}

TEST(IoTraceRecorderTest, AFullChannelCountsEveryRefusedRecord) {
    testing::FakeMonotonicClock clock;
    auto shared = std::make_shared<IoTraceShared>(4, clock);
    IoTraceRecorder recorder(shared);
    recorder.set_enabled(true);
    for (int i = 0; i < 10; ++i) recorder.record_mark("all");
    EXPECT_EQ(shared->channel()->size(), 4U);
    EXPECT_EQ(shared->dropped(), 7U);
    // Session messages that do not fit are lost without a count.
    recorder.set_enabled(false);
    EXPECT_EQ(shared->dropped(), 7U);
}

TEST(IoTraceRecorderTest, ConcurrentPostersEitherQueueOrCountEveryRecord) {
    auto shared = std::make_shared<IoTraceShared>(256, platform::system_monotonic_clock());
    IoTraceRecorder recorder(shared);
    recorder.set_enabled(true);
    std::atomic<bool> posting{true};
    std::uint64_t popped = 0;
    std::thread reader([&] {
        while (posting.load() || shared->channel()->size() > 0) {
            if (shared->channel()->try_pop()) ++popped;
        }
    });
    constexpr int posters = 4;
    constexpr int per_poster = 5000;
    std::vector<std::thread> threads;
    for (int p = 0; p < posters; ++p) {
        threads.emplace_back([&] {
            for (int i = 0; i < per_poster; ++i) {
                shared->post_with([](Instant at) { return HidStopCancelRecord{2, at}; });
            }
        });
    }
    for (auto& t : threads) t.join();
    posting.store(false);
    reader.join();
    // One start message, then every record either popped or counted.
    EXPECT_EQ(popped + shared->dropped(), 1U + posters * per_poster);
}

}  // namespace
}  // namespace vokta::io_trace
