// What a logging call costs the calling thread when the file behind the background writer is
// slow: the caller only queues (or drops) the line and never waits for the disk.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "common/log/background_writer.hpp"

namespace {

using vokta::log::BackgroundWriter;
using vokta::log::ByteSink;
using vokta::log::SinkResult;

// A disk that needs 50 µs per line.
class SlowSink final : public ByteSink {
public:
    SinkResult write(std::string_view) override {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        return {};
    }
    SinkResult flush() override { return {}; }
};

void BM_SubmitToSlowFile(benchmark::State& state) {
    auto started = BackgroundWriter::start(std::make_unique<SlowSink>(), {.capacity = 128000, .on_thread_start = {}});
    const std::string line = "2026-12-15T19:24:04.123456Z  INFO vokta_lib: boot: api client ready elapsed_ms=12\n";
    for (auto _ : state) {
        benchmark::DoNotOptimize(started.writer->submit(line));
    }
    state.counters["dropped"] = static_cast<double>(started.writer->dropped());
}
BENCHMARK(BM_SubmitToSlowFile)->Threads(1)->Threads(4);

}  // namespace
