// One plain `status` run of the real driver helper through the desktop side's runner, from the
// path lookup to the decoded answer, as the start-up waits for it (target: median under 50 ms).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/sample_count.hpp"
#include "bench/wait_until.hpp"
#include "desktop/drivers/helper/helper_runner.hpp"
#include "testing/tree_path.hpp"

namespace {

void BM_RunHelperStatus(benchmark::State& state) {
    vokta::helper::HelperSearch search;
    search.current_exe = [] {
        return vokta::platform::Result<std::filesystem::path>(
            std::filesystem::path(vokta::testing::tree_path(VOKTA_DRIVER_HELPER_EXE)).parent_path() / "vokta");
    };
    search.current_dir = [] { return std::optional<std::filesystem::path>(); };
    vokta::helper::DriverHelperState helper(std::move(search));
    for (auto _ : state) {
        const auto answer = vokta::helper::run_helper(helper, {"status", "--trace-id", "bench"},
                                                      vokta::bench::arrival_wait);
        if (!answer && answer.error().code == "helper_timeout") {
            vokta::bench::missed_deadline(state, "the driver helper's status run did not end",
                                          vokta::bench::arrival_wait);
            break;
        }
        if (!answer) {
            state.SkipWithError(answer.error().message.c_str());
            break;
        }
        benchmark::DoNotOptimize(answer->size());
    }
}
BENCHMARK(BM_RunHelperStatus)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(vokta::bench::sample_count(20))
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
