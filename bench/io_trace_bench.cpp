// What the input-to-touch trace costs its posters and what its writer keeps up with: one post on
// the engine thread (a typical event record) with a draining writer and with the channel full,
// timed one by one for the 99th percentile, and the writer thread's rate of records to the file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/sample_count.hpp"
#include "desktop/io_trace/trace_writer.hpp"

namespace {

namespace io_trace = vokta::io_trace;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double p99_us(std::vector<double>& samples) {
    std::ranges::sort(samples);
    return samples.empty() ? 0.0 : samples[(samples.size() - 1) * 99 / 100];
}

void post_one(io_trace::IoTraceRecorder& recorder) {
    recorder.record_event("native_input_stats", vokta::json::map_object({{"n", 1}}));
}

void BM_PostWhileTheWriterDrains(benchmark::State& state) {
    auto shared = std::make_shared<io_trace::IoTraceShared>(io_trace::trace_channel_capacity,
                                                           vokta::platform::system_monotonic_clock());
    std::atomic<bool> running{true};
    std::thread drain([&] {
        while (running.load(std::memory_order_relaxed)) {
            (void)shared->channel()->pop_wait(Clock::now() + std::chrono::milliseconds(5));
        }
    });
    io_trace::IoTraceRecorder recorder(shared);
    recorder.set_enabled(true);
    std::vector<double> samples;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        post_one(recorder);
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    running = false;
    drain.join();
    state.counters["p99_us"] = p99_us(samples);
    state.counters["dropped"] = static_cast<double>(shared->dropped());
}
BENCHMARK(BM_PostWhileTheWriterDrains)->Iterations(vokta::bench::sample_count(200000));

void BM_PostIntoAFullChannel(benchmark::State& state) {
    auto shared = std::make_shared<io_trace::IoTraceShared>(io_trace::trace_channel_capacity,
                                                           vokta::platform::system_monotonic_clock());
    io_trace::IoTraceRecorder recorder(shared);
    recorder.set_enabled(true);
    for (std::size_t i = 0; i < io_trace::trace_channel_capacity; ++i) post_one(recorder);
    std::vector<double> samples;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        post_one(recorder);
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    state.counters["p99_us"] = p99_us(samples);
    state.counters["dropped"] = static_cast<double>(shared->dropped());
}
BENCHMARK(BM_PostIntoAFullChannel)->Iterations(vokta::bench::sample_count(200000));

// Records per second from the channel to the file, in batches the channel holds without drops.
void BM_WriterRecordsPerSecond(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / ("vokta-io-trace-bench-" + std::to_string(Clock::now().time_since_epoch().count()));
    auto shared = std::make_shared<io_trace::IoTraceShared>(io_trace::trace_channel_capacity,
                                                           vokta::platform::system_monotonic_clock());
    io_trace::TraceFileWriter writer(*shared, [dir]() -> std::expected<fs::path, std::string> { return dir; }, {});
    io_trace::IoTraceRecorder recorder(shared);
    recorder.set_enabled(true);
    const std::size_t batch = io_trace::trace_channel_capacity - 1;
    std::uint64_t written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (std::size_t i = 0; i < batch; ++i) post_one(recorder);
        state.ResumeTiming();
        while (auto message = shared->channel()->try_pop()) {
            writer.handle(std::move(*message));
            ++written;
        }
    }
    writer.close_log();
    state.counters["records_per_s"] = benchmark::Counter(static_cast<double>(written), benchmark::Counter::kIsRate);
    state.counters["dropped"] = static_cast<double>(shared->dropped());
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}
BENCHMARK(BM_WriterRecordsPerSecond)->Iterations(vokta::bench::sample_count(20))->Unit(benchmark::kMillisecond);

}  // namespace
