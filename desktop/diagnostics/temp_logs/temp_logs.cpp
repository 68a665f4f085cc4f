#include "desktop/diagnostics/temp_logs/temp_logs.hpp"

#include <chrono>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include "common/utf8.hpp"
#include "platform/file_ops.hpp"

namespace vokta::temp_logs {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kAppLogExtensions[] = {"log", "jsonl", "txt"};
constexpr std::string_view kJsonLines[] = {"jsonl"};
constexpr std::string_view kLog[] = {"log"};
constexpr std::string_view kDiagnosticExtensions[] = {"jsonl", "json"};

constexpr TempLogCategory kCategories[] = {
    {"appLogs", "logs", kAppLogExtensions},      {"ioTrace", "io-trace", kJsonLines},
    {"runtimePerf", "runtime-perf", kJsonLines}, {"aimingDebug", "aiming-debug", kJsonLines},
    {"rawTests", "ruzadi-raw-test-logs", kLog},  {"diagnostics", "diagnostics", kDiagnosticExtensions},
};

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// "vokta." … ".log": the daily rolling text logs of the application.
bool is_app_log_name(const fs::path& file) {
    const std::string name = file.filename().string();
    return common::is_valid_utf8(name) && name.starts_with("vokta.") && name.ends_with(".log");
}

// Size after following links; none when it cannot be read.
std::optional<std::uint64_t> readable_size(const fs::path& file) {
    std::error_code error;
    const auto size = fs::file_size(file, error);
    if (error) return std::nullopt;
    return size;
}

// The last-write time, or the epoch when it cannot be read.
fs::file_time_type write_time(const fs::path& file) {
    std::error_code error;
    const auto time = fs::last_write_time(file, error);
    if (error) return fs::file_time_type::clock::from_sys(std::chrono::system_clock::time_point{});
    return time;
}

struct Candidate {
    fs::file_time_type time;
    const fs::path* path = nullptr;
};

// Later time wins; among equal times the path that sorts last (component by component).
void offer(std::optional<Candidate>& best, const Candidate& candidate) {
    if (!best || candidate.time > best->time || (candidate.time == best->time && *candidate.path > *best->path)) {
        best = candidate;
    }
}

// The newest file of each folder plus the newest application log file.
std::set<fs::path> keep_set(const std::vector<fs::path>& files) {
    std::map<fs::path, std::optional<Candidate>> newest_by_folder;
    std::optional<Candidate> newest_app_log;
    for (const auto& file : files) {
        const Candidate candidate{write_time(file), &file};
        offer(newest_by_folder[file.parent_path()], candidate);
        if (is_app_log_name(file)) offer(newest_app_log, candidate);
    }
    std::set<fs::path> keep;
    for (const auto& [folder, newest] : newest_by_folder) keep.insert(*newest->path);
    if (newest_app_log) keep.insert(*newest_app_log->path);
    return keep;
}

}  // namespace

std::span<const TempLogCategory> categories() { return kCategories; }

bool has_extension(const fs::path& file, std::span<const std::string_view> extensions) {
    const std::string name = file.filename().string();
    if (!common::is_valid_utf8(name)) return false;
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    const std::string_view extension = std::string_view(name).substr(dot + 1);
    if (extension.empty()) return false;
    for (const auto wanted : extensions) {
        if (equals_ignoring_ascii_case(extension, wanted)) return true;
    }
    return false;
}

void walk_dir(const fs::path& folder, std::span<const std::string_view> extensions, std::vector<fs::path>& files) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return;
    for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
        if (error) return;
        const fs::directory_entry& entry = *entries;
        std::error_code status_error;
        const fs::file_status status = entry.symlink_status(status_error);
        if (status_error || fs::is_symlink(status)) continue;
        if (fs::is_directory(status)) {
            walk_dir(entry.path(), extensions, files);
        } else if (fs::is_regular_file(status) && has_extension(entry.path(), extensions)) {
            files.push_back(entry.path());
        }
    }
}

namespace {

// A category's files; a category folder that is itself a link is not walked, so clearing never
// reaches outside the log folders.
std::vector<fs::path> category_files(const fs::path& root, const auto& category) {
    std::vector<fs::path> files;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(root / category.folder, error);
    if (!error && fs::is_directory(status)) walk_dir(root / category.folder, category.extensions, files);
    return files;
}

}  // namespace

TempLogStats collect_stats(const fs::path& root) {
    TempLogStats stats;
    for (const auto& category : kCategories) {
        const std::vector<fs::path> files = category_files(root, category);
        TempLogCategoryStats counted{std::string(category.key), 0, 0};
        for (const auto& file : files) {
            const auto size = readable_size(file);
            if (!size || *size == 0) continue;
            ++counted.fileCount;
            counted.bytes = saturating_add(counted.bytes, *size);
        }
        stats.totalBytes = saturating_add(stats.totalBytes, counted.bytes);
        stats.fileCount = saturating_add(stats.fileCount, counted.fileCount);
        stats.categories.push_back(std::move(counted));
    }
    return stats;
}

TempLogClearResult clear(const fs::path& root) {
    const TempLogStats before = collect_stats(root);
    TempLogClearResult result;
    for (const auto& category : kCategories) {
        const std::vector<fs::path> files = category_files(root, category);
        const std::set<fs::path> keep = keep_set(files);
        for (const auto& file : files) {
            const auto size = readable_size(file);
            if (!size) {
                ++result.failedFiles;
                continue;
            }
            if (keep.contains(file)) {
                if (*size == 0) continue;
                if (platform::truncate_file(file)) {
                    ++result.filesCleared;
                } else {
                    ++result.failedFiles;
                }
                continue;
            }
            if (platform::remove_file(file)) {
                ++result.filesRemoved;
                if (*size > 0) ++result.filesCleared;
            } else {
                ++result.failedFiles;
            }
        }
    }
    result.stats = collect_stats(root);
    result.bytesReclaimed = before.totalBytes > result.stats.totalBytes ? before.totalBytes - result.stats.totalBytes
                                                                        : 0;
    return result;
}

}  // namespace vokta::temp_logs
