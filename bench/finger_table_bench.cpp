// What the finger table costs per contact change: placing ten contacts and moving them, on the
// single-contact path and on the iOS ten-contact path, with the report bytes handed to the sink
// and the heap allocations made per report after warm-up.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/counting_new.hpp"
#include "desktop/runtime_engine/fingers/finger_table.hpp"

namespace {

using vokta::bench::allocations;
using vokta::runtime_engine::fingers::FingerTable;
using vokta::runtime_engine::fingers::no_slot;
using vokta::runtime_engine::fingers::PercentPoint;
namespace engine_bridge = vokta::runtime_engine::engine_bridge;

// Counts what reaches it and keeps nothing, like a session that takes every report.
class CountingSink final : public engine_bridge::TouchOutputSink {
public:
    void submit_touch(std::span<const std::uint8_t> report) override {
        ++reports;
        bytes += report.size();
    }
    void on_ios_failure(std::optional<std::uint64_t>) override {}
    void ios_output_summary(const vokta::json::Value&) override {}
    std::expected<std::uint64_t, std::string> session_probe() override { return 1; }
    engine_bridge::IosSubmitOutcome submit_ios(std::span<const std::uint8_t> report,
                                               const engine_bridge::IosSubmission&) override {
        ++reports;
        bytes += report.size();
        return std::optional(engine_bridge::HidSendReceipt{reports, {}});
    }

    std::uint64_t reports = 0;
    std::uint64_t bytes = 0;
};

struct Bench {
    explicit Bench(bool ios) : table(sink, {.three_touch_compat = true, .aiming_high_slots = false}) {
        table.set_ios_mode(ios);
    }
    std::shared_ptr<CountingSink> sink = std::make_shared<CountingSink>();
    FingerTable table;
};

void report_counters(benchmark::State& state, const CountingSink& sink, std::uint64_t reports_before,
                     std::uint64_t bytes_before, std::uint64_t allocations_before, std::uint64_t changes) {
    const auto reports = static_cast<double>(sink.reports - reports_before);
    const auto allocated = static_cast<double>(allocations.load() - allocations_before);
    state.counters["reports_per_change"] = reports / static_cast<double>(changes);
    state.counters["bytes_per_change"] = static_cast<double>(sink.bytes - bytes_before) / static_cast<double>(changes);
    state.counters["allocs_per_report"] = reports > 0 ? allocated / reports : 0.0;
    state.SetItemsProcessed(static_cast<std::int64_t>(changes));
}

void place_ten(FingerTable& table) {
    for (std::uint64_t owner = 0; owner < 10; ++owner) {
        benchmark::DoNotOptimize(table.place(owner, 5.0 + 9.0 * static_cast<double>(owner), 40.0, no_slot));
    }
}

void BM_PlaceTenContacts(benchmark::State& state) {
    Bench bench(state.range(0) != 0);
    place_ten(bench.table);
    bench.table.release_all();
    const std::uint64_t reports_before = bench.sink->reports;
    const std::uint64_t bytes_before = bench.sink->bytes;
    const std::uint64_t allocations_before = allocations.load();
    std::uint64_t changes = 0;
    for (auto _ : state) {
        place_ten(bench.table);
        bench.table.release_all();
        changes += 20;
    }
    report_counters(state, *bench.sink, reports_before, bytes_before, allocations_before, changes);
}
BENCHMARK(BM_PlaceTenContacts)->Arg(0)->Arg(1)->ArgName("ios");

void BM_MoveTenContacts(benchmark::State& state) {
    Bench bench(state.range(0) != 0);
    place_ten(bench.table);
    double y = 40.0;
    auto move_all = [&] {
        y = y >= 90.0 ? 10.0 : y + 0.5;
        for (std::uint32_t slot = 0; slot < 10; ++slot) {
            benchmark::DoNotOptimize(bench.table.move_contact(0, PercentPoint{5.0 + 9.0 * slot, y}, true, slot));
        }
    };
    move_all();
    const std::uint64_t reports_before = bench.sink->reports;
    const std::uint64_t bytes_before = bench.sink->bytes;
    const std::uint64_t allocations_before = allocations.load();
    std::uint64_t changes = 0;
    for (auto _ : state) {
        move_all();
        changes += 10;
    }
    report_counters(state, *bench.sink, reports_before, bytes_before, allocations_before, changes);
}
BENCHMARK(BM_MoveTenContacts)->Arg(0)->Arg(1)->ArgName("ios");

}  // namespace
