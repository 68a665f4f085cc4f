#pragma once
// Measuring and clearing the diagnostic log folders of the application data folder without
// stopping any writer: old files are deleted, the newest file of every folder and the current
// application log file are emptied in place, so a writer holding one open goes on writing.
#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/json/record.hpp"

namespace vokta::temp_logs {

struct TempLogCategory {
    std::string_view key;
    std::string_view folder;  // directly under the application data folder
    std::span<const std::string_view> extensions;
};

// The fixed table; its order is the order of every result list.
std::span<const TempLogCategory> categories();

struct TempLogCategoryStats {
    std::string key;
    std::uint64_t fileCount = 0;
    std::uint64_t bytes = 0;
    friend bool operator==(const TempLogCategoryStats&, const TempLogCategoryStats&) = default;
};

struct TempLogStats {
    std::uint64_t totalBytes = 0;
    std::uint64_t fileCount = 0;
    std::vector<TempLogCategoryStats> categories;
};

struct TempLogClearResult {
    std::uint64_t bytesReclaimed = 0;
    std::uint64_t filesCleared = 0;
    std::uint64_t filesRemoved = 0;
    std::uint64_t failedFiles = 0;
    TempLogStats stats;
};

// The text after the last dot of the name, matched ignoring ASCII case; a name without a dot,
// whose only dot comes first, or that is not valid UTF-8 has none.
bool has_extension(const std::filesystem::path& file, std::span<const std::string_view> extensions);

// Appends the regular files of the folder, depth first at any depth, that have one of the
// extensions; links are never followed or collected, unreadable folders and entries are skipped.
void walk_dir(const std::filesystem::path& folder, std::span<const std::string_view> extensions,
              std::vector<std::filesystem::path>& files);

// Non-empty files whose size can be read, per category; never fails.
TempLogStats collect_stats(const std::filesystem::path& root);

// Deletes or empties every file of every category; failures are counted, never reported by name.
TempLogClearResult clear(const std::filesystem::path& root);

}  // namespace vokta::temp_logs

template <>
struct vokta::json::Record<vokta::temp_logs::TempLogCategoryStats> {
    using T = vokta::temp_logs::TempLogCategoryStats;
    static constexpr std::string_view name = "TempLogCategoryStats";
    static constexpr auto fields = std::tuple{field("key", &T::key), field("fileCount", &T::fileCount),
                                              field("bytes", &T::bytes)};
};

template <>
struct vokta::json::Record<vokta::temp_logs::TempLogStats> {
    using T = vokta::temp_logs::TempLogStats;
    static constexpr std::string_view name = "TempLogStats";
    static constexpr auto fields = std::tuple{field("totalBytes", &T::totalBytes), field("fileCount", &T::fileCount),
                                              field("categories", &T::categories)};
};

template <>
struct vokta::json::Record<vokta::temp_logs::TempLogClearResult> {
    using T = vokta::temp_logs::TempLogClearResult;
    static constexpr std::string_view name = "TempLogClearResult";
    static constexpr auto fields = std::tuple{field("bytesReclaimed", &T::bytesReclaimed),
                                              field("filesCleared", &T::filesCleared),
                                              field("filesRemoved", &T::filesRemoved),
                                              field("failedFiles", &T::failedFiles), field("stats", &T::stats)};
};
