// What the serial writer's statistics cost its thread: recording one batch of four requests
// (queue waits, write call, completion, counters, window roll) with the heap allocations made
// per batch, and closing a window (the summaries of both sets and the emptying pass).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "bench/counting_new.hpp"
#include "desktop/bridge/serial_link/writer_stats.hpp"

namespace {

using vokta::bench::allocations;
using namespace std::chrono_literals;
using vokta::serial_link::GapClass;
using vokta::serial_link::roll_writer_window;
using vokta::serial_link::WriteClass;
using vokta::serial_link::WriterStats;

void record_four_request_batch(WriterStats& stats, std::chrono::steady_clock::time_point now, std::int64_t n) {
    stats.follow_epoch(0);
    stats.record_deadline_hits(0);
    stats.record_queue_wait(WriteClass::hid, std::chrono::microseconds(40 + n % 64));
    stats.record_queue_wait(WriteClass::hid, std::chrono::microseconds(900 + n % 512));
    stats.record_queue_wait(WriteClass::cursor, std::chrono::microseconds(3000 + n % 4096));
    stats.record_queue_wait(WriteClass::reliable, 2ms);
    stats.record_port_write(std::chrono::microseconds(12 + n % 16));
    stats.record_completion(std::chrono::microseconds(600 + n % 300), GapClass::back_to_back);
    stats.record_batch(4, 96, false, now);
}

void BM_RecordBatch(benchmark::State& state) {
    const auto stats = std::make_unique<WriterStats>();
    auto now = std::chrono::steady_clock::time_point{} + 1h;
    std::int64_t n = 0;
    (void)roll_writer_window(*stats, now);
    const auto allocated_before = allocations.load();
    for (auto _ : state) {
        // A batch every 100 µs: a window closes once in ten thousand batches.
        now += 100us;
        record_four_request_batch(*stats, now, ++n);
        benchmark::DoNotOptimize(roll_writer_window(*stats, now));
    }
    state.counters["allocs_per_batch"] = benchmark::Counter(static_cast<double>(allocations.load() - allocated_before),
                                                            benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RecordBatch);

void BM_CloseWindow(benchmark::State& state) {
    const auto stats = std::make_unique<WriterStats>();
    auto now = std::chrono::steady_clock::time_point{} + 1h;
    std::int64_t n = 0;
    (void)roll_writer_window(*stats, now);
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 64; ++i) {
            record_four_request_batch(*stats, now, ++n);
        }
        now += 1s;
        state.ResumeTiming();
        benchmark::DoNotOptimize(roll_writer_window(*stats, now));
    }
}
BENCHMARK(BM_CloseWindow);

}  // namespace
