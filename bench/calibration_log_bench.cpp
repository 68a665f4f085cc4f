// What the calibration log costs while a raw test or a sweep writes many short lines: the file
// writes per 16 KiB of lines (counted on a sink that keeps nothing, at most one), and the time of
// one calibration log line through the link into the open session log, with its 99th percentile.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "desktop/cursor_link/calibration_log.hpp"
#include "desktop/cursor_link/cursor_link.hpp"

namespace {

namespace cl = vokta::cursor_link;

class CountingSink final : public cl::SessionLogSink {
public:
    bool write(std::string_view bytes) override {
        sizes.push_back(bytes.size());
        return true;
    }
    bool flush() override { return true; }
    std::vector<std::size_t> sizes;
};

// The shape of a sweep's tap line.
const std::string kLine =
    "raw inject DOWN target=portrait bPct=37.5,62.5 logical=12288,20479 epoch=7 captureDisplayId=0 readySeq=3 "
    "pointIndex=12 report=[1, 0, 0, 48, 0, 0, 255, 79, 0, 0, 1]";

void BM_SweepLinesPerFileWrite(benchmark::State& state) {
    std::size_t writes = 0;
    std::size_t smallest_full = SIZE_MAX;
    for (auto _ : state) {
        auto sink = std::make_unique<CountingSink>();
        CountingSink* counted = sink.get();
        {
            cl::SessionLogWriter writer("bench.log", std::move(sink), vokta::platform::system_monotonic_clock(),
                                        vokta::platform::system_wall_clock());
            for (int i = 0; i < 2000; ++i) cl::write_session_log_line(writer, "PC", kLine);
            writer.flush();
            writes += counted->sizes.size();
            // Every write but the end's flush carries a full buffer, less at most one line.
            for (std::size_t i = 0; i + 1 < counted->sizes.size(); ++i)
                smallest_full = std::min(smallest_full, counted->sizes[i]);
        }
    }
    state.counters["writes_per_run"] = static_cast<double>(writes) / static_cast<double>(state.iterations());
    state.counters["smallest_full_write_bytes"] = static_cast<double>(smallest_full);
}
BENCHMARK(BM_SweepLinesPerFileWrite);

void BM_CalLogLine(benchmark::State& state) {
    cl::LinkServices services;
    services.cal_log = [](std::string_view, std::string_view) {};  // standard error is not measured
    cl::CursorLink link(std::make_shared<cl::CursorLinkState>(), std::move(services));
    *link.state().session_log.lock() = std::make_shared<cl::SessionLogWriter>("bench.log",
                                                                              std::make_unique<CountingSink>(),
                                                                              vokta::platform::system_monotonic_clock(),
                                                                              vokta::platform::system_wall_clock());
    std::vector<double> samples_ns;
    samples_ns.reserve(std::size_t{1} << 21);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        link.cal_log("PC", kLine);
        samples_ns.push_back(
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(samples_ns.begin(), samples_ns.end());
    if (!samples_ns.empty()) {
        state.counters["p50_ns"] = samples_ns[samples_ns.size() / 2];
        state.counters["p99_ns"] = samples_ns[samples_ns.size() * 99 / 100];
    }
}
BENCHMARK(BM_CalLogLine);

}  // namespace
