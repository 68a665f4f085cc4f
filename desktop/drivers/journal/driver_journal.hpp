#pragma once
// The driver journal: a local, append-only record of the driver operations done for the user,
// one JSON line per operation in "driver-events.jsonl", appended by whichever thread ran the
// operation and read newest first by the web app's diagnostics view.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "desktop/drivers/journal/driver_journal_entry.hpp"

namespace vokta::journal {

inline constexpr std::string_view kJournalFileName = "driver-events.jsonl";
// Reads never answer more entries than this, whatever the caller asks for.
inline constexpr std::size_t kMaxJournalRead = 500;

// Made once at start-up and shared by every writer; holds no open file.
struct DriverJournal {
    explicit DriverJournal(std::filesystem::path folder) : dir(std::move(folder)), file(dir / kJournalFileName) {}

    const std::filesystem::path dir;
    const std::filesystem::path file;
    // Makes each append, its folder creation included, one step within the process, so lines
    // never interleave; readers take no lock and skip a line caught half-written.
    std::mutex append_mutex;
};

// Where older versions kept the journal: "Vokta/diagnostics" under the local application data
// folder, else the roaming one, else the temporary folder; nullopt when there is none of them.
std::optional<std::filesystem::path> legacy_journal_folder();

// The handle of the journal in `dir`. When the legacy folder is another folder and exists, its
// journal and export files are copied into `dir` first, each only when `dir` lacks that name;
// the legacy files stay, and every failure of that copy is ignored. Never fails.
std::shared_ptr<DriverJournal> init_journal(const std::filesystem::path& dir);
std::shared_ptr<DriverJournal> init_journal(const std::filesystem::path& dir,
                                            const std::optional<std::filesystem::path>& legacy);

// Writes the entry as one line. Never reports to the caller: a failure is logged as a warning
// and loses this entry only; the next append starts from scratch.
void append_journal_entry(DriverJournal& journal, const DriverJournalEntry& entry);

// The readable entries, newest first by their place in the file (not by `at`), at most `limit`
// clamped to 1..500. A missing, unreadable or non-UTF-8 file is an empty journal.
std::vector<DriverJournalEntry> read_journal(const DriverJournal& journal, std::uint64_t limit);

}  // namespace vokta::journal
