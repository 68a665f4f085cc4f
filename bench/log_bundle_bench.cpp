// What packing the log bundle costs: 20 MiB of log files walked, read and deflated into the
// in-memory archive should take under 2 s, with a peak resident growth below the cap, the
// archive and 8 MiB. The peak is read from /proc/self/status after resetting it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <string>

#include "desktop/diagnostics/feedback/bundle.hpp"
#include "testing/scratch_folder.hpp"

namespace {

namespace feedback = vokta::feedback;

// Log-like lines with varying numbers, so deflate shrinks them as it does real logs.
std::string log_text(std::size_t size, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::string out;
    out.reserve(size + 128);
    while (out.size() < size) {
        out += "2026-12-16T23:10:01.123Z INFO vokta_lib::hid_session sample seq=" + std::to_string(random() % 100000) +
               " rtt_us=" + std::to_string(random() % 5000) + " queue=" + std::to_string(random() % 64) + "\n";
    }
    out.resize(size);
    return out;
}

std::uint64_t status_kib(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(key + ":")) return std::stoull(line.substr(key.size() + 1));
    }
    return 0;
}

void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_Pack20MiBOfLogs(benchmark::State& state) {
    vokta::testing::ScratchFolder folder;
    constexpr std::size_t kFiles = 20;
    for (std::size_t i = 0; i < kFiles; ++i) {
        vokta::testing::write_file(folder.path() / "logs" / ("vokta.2026-12-" + std::to_string(i + 10) + ".log"),
                                   log_text(feedback::kSizeCapBytes / kFiles, i));
    }
    std::uint64_t peak_growth_kib = 0;
    std::uint64_t archive_bytes = 0;
    for (auto _ : state) {
        reset_peak();
        const std::uint64_t before = status_kib("VmRSS");
        auto archive = feedback::build_bundle_zip(feedback::collect_app_data(folder.path()), "AppLogs",
                                                  feedback::kSizeCapBytes);
        const std::uint64_t peak = status_kib("VmHWM");
        if (!archive) {
            state.SkipWithError("the archive could not be built");
            break;
        }
        archive_bytes = archive->size();
        peak_growth_kib = std::max(peak_growth_kib, peak > before ? peak - before : 0);
        benchmark::DoNotOptimize(archive);
    }
    state.counters["archive_MiB"] = static_cast<double>(archive_bytes) / (1024.0 * 1024.0);
    state.counters["peak_growth_MiB"] = static_cast<double>(peak_growth_kib) / 1024.0;
    state.counters["peak_limit_MiB"] =
        static_cast<double>(feedback::kSizeCapBytes + archive_bytes) / (1024.0 * 1024.0) + 8.0;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * feedback::kSizeCapBytes));
}
BENCHMARK(BM_Pack20MiBOfLogs)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
