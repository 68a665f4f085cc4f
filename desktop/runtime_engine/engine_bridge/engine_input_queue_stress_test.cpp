// Many producers, one consumer that parks and wakes like the engine thread: every sequence
// number handed out reaches the consumer exactly once and in order, every producer's records
// arrive in the order it pushed them, and merged motion loses no count.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "desktop/base/precise_wait/precise_waiter.hpp"
#include "desktop/runtime_engine/engine_bridge/engine_input_queue.hpp"

namespace vokta::runtime_engine::engine_bridge {
namespace {

using namespace std::chrono_literals;

constexpr int event_producers = 3;
constexpr int batch_producers = 3;
constexpr std::uint32_t pushes_each = 20'000;

// Event producer p pushes CaptureState revisions p << 32 | i; batch producer p pushes batches of
// [motion of revision p with dx 1, key p] and [motion of revision p with dx 2].
std::uint64_t tagged(std::uint64_t producer, std::uint64_t index) { return producer << 32 | index; }

TEST(EngineInputQueueStress, ManyProducersOneConsumerLoseAndRepeatNothing) {
    auto waiter = precise_wait::PreciseWaiter::create();
    ASSERT_TRUE(waiter);
    // Large enough that no push is refused, so every record pushed must come out.
    auto queue = std::make_shared<EngineInputQueue>(waiter->waker(), QueueLimits{.records = 1 << 20});

    std::vector<EngineInputRecord> received;
    std::thread consumer([&] {
        std::vector<EngineInputRecord> pass;
        for (;;) {
            queue->drain(pass);
            for (auto& record : pass) {
                received.push_back(std::move(record));
            }
            if (!pass.empty()) {
                continue;
            }
            if (queue->closed()) {
                queue->drain(pass);
                if (pass.empty()) {
                    return;
                }
                for (auto& record : pass) {
                    received.push_back(std::move(record));
                }
                continue;
            }
            if (queue->try_park(false)) {
                // Bounded only so that a lost wake shows up as a slow test, not a hung one.
                (void)waiter->wait_until(std::chrono::steady_clock::now() + 1s);
                queue->unpark();
            }
        }
    });

    std::vector<std::thread> producers;
    for (int p = 0; p < event_producers; ++p) {
        producers.emplace_back([&queue, p] {
            for (std::uint32_t i = 0; i < pushes_each; ++i) {
                const events::CaptureState state{tagged(static_cast<std::uint64_t>(p), i),
                                                 events::CaptureStateMode::state2, true};
                ASSERT_TRUE(queue->push_input(state, 1));
            }
        });
    }
    for (int p = 0; p < batch_producers; ++p) {
        producers.emplace_back([&queue, p] {
            const auto revision = static_cast<std::uint64_t>(p);
            const NativeMotionRecord one{.sample = {}, .first = {}, .last = {}, .dx = 1, .dy = 0, .revision = revision};
            NativeMotionRecord two = one;
            two.dx = 2;
            const NativeInputRecord key{.sample = {}, .at = {}, .input = KeyInput{true, static_cast<std::uint16_t>(p)}};
            const std::vector<NativeRecord> with_key = {one, key};
            const std::vector<NativeRecord> motion_only = {two};
            for (std::uint32_t i = 0; i < pushes_each; ++i) {
                ASSERT_EQ(queue->push_batch(i % 2 == 0 ? with_key : motion_only), BatchOutcome::accepted);
            }
        });
    }
    for (auto& producer : producers) {
        producer.join();
    }
    queue->close();
    consumer.join();

    const std::uint64_t handed_out = queue->next_seq() - 1;
    ASSERT_EQ(received.size(), handed_out);
    std::map<std::uint64_t, std::uint64_t> next_event_index;
    std::map<std::uint64_t, std::int64_t> motion_dx;
    std::map<std::uint64_t, std::uint32_t> motion_samples;
    std::map<std::uint16_t, std::uint32_t> keys;
    for (std::size_t i = 0; i < received.size(); ++i) {
        ASSERT_EQ(received[i].seq, i + 1) << "sequence numbers are dense and in order";
        if (received[i].is_event()) {
            const auto& state = std::get<events::CaptureState>(std::get<EngineInputEvent>(received[i].item));
            const std::uint64_t producer = state.revision >> 32;
            ASSERT_EQ(state.revision & 0xFFFF'FFFFU, next_event_index[producer]++) << "producer order";
        } else if (received[i].is_motion()) {
            const auto& motion = std::get<NativeMotionRecord>(received[i].item);
            motion_dx[motion.revision] += motion.dx;
            motion_samples[motion.revision] += motion.samples;
        } else {
            ++keys[std::get<KeyInput>(std::get<NativeInputRecord>(received[i].item).input).code];
        }
    }
    for (std::uint64_t p = 0; p < event_producers; ++p) {
        EXPECT_EQ(next_event_index[p], pushes_each);
    }
    for (std::uint16_t p = 0; p < batch_producers; ++p) {
        EXPECT_EQ(motion_dx[p], std::int64_t{3} * (pushes_each / 2));
        EXPECT_EQ(motion_samples[p], pushes_each);
        EXPECT_EQ(keys[p], pushes_each / 2);
    }
    EXPECT_EQ(queue->bytes_queued(), 0U);
}

}  // namespace
}  // namespace vokta::runtime_engine::engine_bridge
