// What the driver journal costs its callers: the diagnostics view's read of the newest 100
// entries from a journal of 100,000 lines (the whole file is loaded and checked), and one append
// (encode, folder check, open, write, close).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "desktop/drivers/journal/driver_journal.hpp"
#include "desktop/drivers/journal/testing/journal_entries.hpp"
#include "testing/scratch_folder.hpp"

namespace {

namespace journal = vokta::journal;

void BM_ReadNewest100Of100k(benchmark::State& state) {
    const vokta::testing::ScratchFolder scratch;
    const auto journal = journal::init_journal(scratch.path() / "diagnostics", std::nullopt);
    std::filesystem::create_directories(journal->dir);
    {
        std::ofstream out(journal->file, std::ios::binary);
        auto entry = journal::testing::full_entry();
        for (unsigned long n = 0; n < 100'000; ++n) {
            entry.event_id = journal::testing::numbered_uuid(n);
            out << *journal::encode_journal_line(entry) << '\n';
        }
    }
    for (auto _ : state) {
        auto entries = journal::read_journal(*journal, 100);
        benchmark::DoNotOptimize(entries);
        if (entries.size() != 100) state.SkipWithError("the read did not answer 100 entries");
    }
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(journal->file));
}
BENCHMARK(BM_ReadNewest100Of100k)->Unit(benchmark::kMillisecond);

void BM_AppendOne(benchmark::State& state) {
    const vokta::testing::ScratchFolder scratch;
    const auto journal = journal::init_journal(scratch.path() / "diagnostics", std::nullopt);
    auto entry = journal::testing::full_entry();
    unsigned long n = 0;
    for (auto _ : state) {
        entry.event_id = journal::testing::numbered_uuid(++n);
        journal::append_journal_entry(*journal, entry);
    }
}
BENCHMARK(BM_AppendOne)->Unit(benchmark::kMicrosecond);

}  // namespace
