// What the engine input queue costs: a producer's push plus the engine thread's drain, per
// record and per merged motion packet, with one producer and with four. A separate consumer
// thread drains, parks and wakes exactly as the engine loop does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "desktop/base/precise_wait/precise_waiter.hpp"
#include "desktop/runtime_engine/engine_bridge/engine_input_queue.hpp"

namespace {

using vokta::runtime_engine::engine_bridge::BatchOutcome;
using vokta::runtime_engine::engine_bridge::EngineInputQueue;
using vokta::runtime_engine::engine_bridge::EngineInputRecord;
using vokta::runtime_engine::engine_bridge::KeyInput;
using vokta::runtime_engine::engine_bridge::NativeInputRecord;
using vokta::runtime_engine::engine_bridge::NativeMotionRecord;
using vokta::runtime_engine::engine_bridge::NativeRecord;
using vokta::precise_wait::PreciseWaiter;

// The queue with an engine-like consumer, shared by the benchmark's threads.
class Engine {
public:
    Engine() {
        auto waiter = PreciseWaiter::create();
        if (!waiter) {
            throw std::runtime_error(waiter.error().text);
        }
        waiter_.emplace(std::move(*waiter));
        queue = std::make_shared<EngineInputQueue>(waiter_->waker());
        consumer_ = std::thread([this] { run(); });
    }
    ~Engine() {
        queue->close();
        consumer_.join();
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    std::shared_ptr<EngineInputQueue> queue;
    std::atomic<std::uint64_t> drained{0};
    std::atomic<std::uint64_t> passes{0};

private:
    void run() {
        std::vector<EngineInputRecord> pass;
        while (!queue->closed()) {
            (void)queue->take_control();
            queue->drain(pass);
            if (!pass.empty()) {
                drained.fetch_add(pass.size(), std::memory_order_relaxed);
                passes.fetch_add(1, std::memory_order_relaxed);
                continue;
            }
            if (queue->try_park(false)) {
                (void)waiter_->wait_until(std::nullopt);
                queue->unpark();
            }
        }
    }

    std::optional<PreciseWaiter> waiter_;
    std::thread consumer_;
};

std::unique_ptr<Engine> engine;

NativeRecord key_record() { return NativeInputRecord{.sample = {}, .at = {}, .input = KeyInput{true, 30}}; }

NativeRecord motion_packet() {
    return NativeMotionRecord{.sample = {}, .first = {}, .last = {}, .dx = 1, .dy = -1, .revision = 1};
}

// One batch per iteration, as the native input worker hands over one raw-input message.
void push_batches(benchmark::State& state, const NativeRecord& record) {
    if (state.thread_index() == 0) {
        engine = std::make_unique<Engine>();
    }
    const std::vector<NativeRecord> batch = {record};
    std::uint64_t refused = 0;
    for (auto _ : state) {
        refused += engine->queue->push_batch(batch) != BatchOutcome::accepted ? 1U : 0U;
    }
    state.counters["refused"] = benchmark::Counter(static_cast<double>(refused), benchmark::Counter::kAvgThreads);
    if (state.thread_index() == 0) {
        const auto stats = engine->queue->take_stats();
        state.counters["records_per_pass"] = static_cast<double>(engine->drained.load()) /
                                             static_cast<double>(std::max<std::uint64_t>(engine->passes.load(), 1));
        state.counters["queue_faults"] = static_cast<double>(stats.faults);
        engine.reset();
    }
}

void BM_PushDrainKeyRecord(benchmark::State& state) { push_batches(state, key_record()); }
BENCHMARK(BM_PushDrainKeyRecord)->Threads(1)->Threads(4)->UseRealTime();

void BM_PushDrainMotionPacket(benchmark::State& state) { push_batches(state, motion_packet()); }
BENCHMARK(BM_PushDrainMotionPacket)->Threads(1)->Threads(4)->UseRealTime();

// An 8,000 packets per second mouse against a 1 ms engine pass: eight packets, each its own
// batch, between two drains; the pass finds them merged into one record.
void BM_MotionBurstPerEnginePass(benchmark::State& state) {
    EngineInputQueue queue{vokta::precise_wait::Waker()};
    const std::vector<NativeRecord> packet = {motion_packet()};
    std::vector<EngineInputRecord> pass;
    std::uint64_t records = 0;
    for (auto _ : state) {
        for (int i = 0; i < 8; ++i) {
            benchmark::DoNotOptimize(queue.push_batch(packet));
        }
        queue.drain(pass);
        records += pass.size();
    }
    state.counters["records_per_pass"] = static_cast<double>(records) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_MotionBurstPerEnginePass);

}  // namespace
