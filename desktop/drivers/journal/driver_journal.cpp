#include "desktop/drivers/journal/driver_journal.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>
#include <system_error>

#include "common/log/log.hpp"
#include "common/utf8.hpp"
#include "desktop/drivers/journal/journal_file.hpp"
#include "desktop/drivers/journal/journal_folder.hpp"
#include "desktop/drivers/journal/log_target.hpp"
#include "platform/error.hpp"
#include "platform/known_folders.hpp"
#include "platform/private_folder.hpp"

namespace vokta::journal {
namespace {

namespace fs = std::filesystem;

bool is_migrated_name(std::string_view name) {
    return name == kJournalFileName || (name.starts_with("export-") && name.ends_with(".json"));
}

// The old folder may lie in the shared temporary folder, where anybody can make it: its files
// become this user's journal, so only a folder of this user's own, that nobody else may change, is
// read.
bool is_own_folder(const fs::path& legacy) {
    return platform::check_private_folder(legacy.parent_path()).has_value() &&
           platform::check_private_folder(legacy).has_value();
}

void copy_legacy_files(const fs::path& legacy, const fs::path& dir) {
    std::error_code error;
    if (legacy == dir || !fs::exists(legacy, error) || !is_own_folder(legacy)) {
        return;
    }
    if (!make_folder(dir)) {
        return;
    }
    fs::directory_iterator listing(legacy, error);
    if (error) {
        return;
    }
    for (; listing != fs::directory_iterator(); listing.increment(error)) {
        if (error) {
            return;
        }
        const fs::path& source = listing->path();
        const std::string name = source.filename().native();
        if (!common::is_valid_utf8(name) || !is_migrated_name(name)) {
            continue;
        }
        const fs::path target = dir / name;
        if (fs::symlink_status(target, error).type() != fs::file_type::not_found) {
            continue;
        }
        // Never overwrites: a name that appeared meanwhile stays as it is.
        fs::copy_file(source, target, fs::copy_options::none, error);
    }
}

bool is_blank(std::string_view line) {
    return std::ranges::all_of(line,
                               [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; });
}

// File streams keep no error of their own; the failed system call leaves it in errno, cleared
// before each step so that a stale value is never reported (EIO stands in when none was set).
std::string stream_error_text() { return platform::os_error(errno != 0 ? errno : EIO).text; }

// Opens the file for appending (made when missing), writes the line with one unbuffered write
// and closes it; the warning of the step that failed.
void write_line(const fs::path& file, const std::string& line) {
    std::ofstream out;
    out.rdbuf()->pubsetbuf(nullptr, 0);
    errno = 0;
    out.open(file, std::ios::binary | std::ios::app);
    if (!out.is_open()) {
        VOKTA_LOG_WARN(kLogTarget, "journal open failed: " + stream_error_text());
        return;
    }
    errno = 0;
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    if (!out.fail()) {
        errno = 0;
        out.close();
    }
    if (out.fail()) {
        VOKTA_LOG_WARN(kLogTarget, "journal append failed: " + stream_error_text());
    }
}

}  // namespace

std::optional<fs::path> legacy_journal_folder() {
    auto base = platform::local_app_data();
    if (!base) base = platform::roaming_app_data();
    if (!base) base = platform::temp();
    if (!base) return std::nullopt;
    return *base / "Vokta" / "diagnostics";
}

std::shared_ptr<DriverJournal> init_journal(const fs::path& dir) { return init_journal(dir, legacy_journal_folder()); }

std::shared_ptr<DriverJournal> init_journal(const fs::path& dir, const std::optional<fs::path>& legacy) {
    if (legacy) {
        copy_legacy_files(*legacy, dir);
    }
    return std::make_shared<DriverJournal>(dir);
}

void append_journal_entry(DriverJournal& journal, const DriverJournalEntry& entry) {
    auto line = encode_journal_line(entry);
    if (!line) {
        VOKTA_LOG_WARN(kLogTarget, "journal encode failed: " + line.error());
        return;
    }
    line->push_back('\n');
    const std::scoped_lock lock(journal.append_mutex);
    if (journal.file.has_parent_path()) {
        if (auto made = make_folder(journal.file.parent_path()); !made) {
            VOKTA_LOG_WARN(kLogTarget, "journal dir create failed: " + made.error());
            return;
        }
    }
    write_line(journal.file, *line);
}

std::vector<DriverJournalEntry> read_journal(const DriverJournal& journal, std::uint64_t limit) {
    const std::uint64_t wanted = std::clamp<std::uint64_t>(limit, 1, kMaxJournalRead);
    std::vector<DriverJournalEntry> newest_first;
    (void)read_lines_backwards(journal.file, [&](std::string_view line) {
        if (is_blank(line)) return true;
        if (auto entry = decode_journal_line(line)) newest_first.push_back(std::move(*entry));
        return newest_first.size() < wanted;
    });
    return newest_first;
}

}  // namespace vokta::journal
