// What the input-to-touch trace costs its posters and what its writer keeps up with: one post on
// the engine thread with the writer thread draining and with the channel full, timed one by one
// for the 99th percentile, and the writer thread's rate of records to the file. The posts are an
// engine event of scalar fields (what the engine posts), the same event as owned JSON (what the
// web app's forwarded events still cost: allocated here, freed by the writer thread) and a wheel
// step, which shows what the channel itself costs a post.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/sample_count.hpp"
#include "desktop/diagnostics/io_trace/trace_writer.hpp"
#include "testing/scratch_folder.hpp"

namespace {

namespace io_trace = vokta::io_trace;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double p99_us(std::vector<double>& samples) {
    std::ranges::sort(samples);
    return samples.empty() ? 0.0 : samples[(samples.size() - 1) * 99 / 100];
}

void post_event(io_trace::IoTraceRecorder& recorder) {
    recorder.record_scalar_event("native_input_stats", vokta::json::ScalarFields({{"n", 1}}));
}

void post_json_event(io_trace::IoTraceRecorder& recorder) {
    recorder.record_event("native_input_stats", vokta::json::map_object({{"n", 1}}));
}

void post_wheel(io_trace::IoTraceRecorder& recorder) { recorder.post(io_trace::WheelRecord{-1.0, Clock::now()}); }

// The writer thread itself takes the records off and writes them to a file meanwhile.
template <void (*Post)(io_trace::IoTraceRecorder&)>
void BM_PostWhileTheWriterDrains(benchmark::State& state) {
    const vokta::testing::ScratchFolder scratch;
    const fs::path dir = scratch.path() / "drain";
    auto shared = io_trace::start_writer(io_trace::trace_channel_capacity,
                                         [dir]() -> std::expected<fs::path, std::string> { return dir; });
    io_trace::IoTraceRecorder recorder(shared);
    recorder.set_enabled(true);
    std::vector<double> samples;
    samples.reserve(state.max_iterations);
    for (auto _ : state) {
        const auto t0 = Clock::now();
        Post(recorder);
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    recorder.set_enabled(false);
    state.counters["p99_us"] = p99_us(samples);
    state.counters["dropped"] = static_cast<double>(shared->dropped());
    shared.reset();
}
BENCHMARK(BM_PostWhileTheWriterDrains<post_event>)
    ->Name("BM_PostWhileTheWriterDrains/event")
    ->Iterations(vokta::bench::sample_count(200000));
BENCHMARK(BM_PostWhileTheWriterDrains<post_json_event>)
    ->Name("BM_PostWhileTheWriterDrains/json_event")
    ->Iterations(vokta::bench::sample_count(200000));
BENCHMARK(BM_PostWhileTheWriterDrains<post_wheel>)
    ->Name("BM_PostWhileTheWriterDrains/wheel")
    ->Iterations(vokta::bench::sample_count(200000));

// Every post is refused and counted: what a post costs when the writer has fallen behind.
template <void (*Post)(io_trace::IoTraceRecorder&)>
void BM_PostIntoAFullChannel(benchmark::State& state) {
    auto shared = std::make_shared<io_trace::IoTraceShared>(io_trace::trace_channel_capacity,
                                                            vokta::platform::system_monotonic_clock());
    io_trace::IoTraceRecorder recorder(shared);
    recorder.set_enabled(true);
    for (std::size_t i = 0; i < io_trace::trace_channel_capacity; ++i) Post(recorder);
    std::vector<double> samples;
    samples.reserve(state.max_iterations);
    for (auto _ : state) {
        const auto t0 = Clock::now();
        Post(recorder);
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    state.counters["p99_us"] = p99_us(samples);
    state.counters["dropped"] = static_cast<double>(shared->dropped());
}
BENCHMARK(BM_PostIntoAFullChannel<post_event>)
    ->Name("BM_PostIntoAFullChannel/event")
    ->Iterations(vokta::bench::sample_count(200000));
BENCHMARK(BM_PostIntoAFullChannel<post_json_event>)
    ->Name("BM_PostIntoAFullChannel/json_event")
    ->Iterations(vokta::bench::sample_count(200000));

// Records per second from the channel to the file, in batches the channel holds without drops.
void BM_WriterRecordsPerSecond(benchmark::State& state) {
    const vokta::testing::ScratchFolder scratch;
    const fs::path dir = scratch.path() / "writer";
    auto shared = std::make_shared<io_trace::IoTraceShared>(io_trace::trace_channel_capacity,
                                                            vokta::platform::system_monotonic_clock());
    io_trace::TraceFileWriter writer(*shared, [dir]() -> std::expected<fs::path, std::string> { return dir; }, {});
    io_trace::IoTraceRecorder recorder(shared);
    recorder.set_enabled(true);
    const std::size_t batch = io_trace::trace_channel_capacity - 1;
    std::uint64_t written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (std::size_t i = 0; i < batch; ++i) post_event(recorder);
        state.ResumeTiming();
        while (auto message = shared->channel()->try_pop()) {
            writer.handle(std::move(*message));
            ++written;
        }
    }
    writer.close_log();
    state.counters["records_per_s"] = benchmark::Counter(static_cast<double>(written), benchmark::Counter::kIsRate);
    // The channel's memory is its capacity times one slot, twice over with the writer's batch.
    state.counters["slot_bytes"] = static_cast<double>(sizeof(io_trace::IoTraceMessage));
    state.counters["dropped"] = static_cast<double>(shared->dropped());
}
BENCHMARK(BM_WriterRecordsPerSecond)->Iterations(vokta::bench::sample_count(20))->Unit(benchmark::kMillisecond);

}  // namespace
