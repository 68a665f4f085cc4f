#pragma once
// The session files in "logs/diag": one JSON line per record, each written by opening the file
// for appending and closing it again, and the pruning that keeps the folder small.
#include <filesystem>
#include <string>
#include <string_view>

#include "common/json/value.hpp"

namespace vokta::diag_session {

inline constexpr std::string_view log_target = "vokta_lib::diag_session";
inline constexpr std::uintmax_t prune_budget_bytes = 5 * 1024 * 1024;
inline constexpr std::size_t prune_keep_files = 3;

// {"<key>": record with its keys sorted, "type": type}; failures are logged, never returned.
void write_line(const std::filesystem::path& path, std::string_view type, std::string_view key,
                const json::Value& record);

// Keeps the newest three ".jsonl" files while they fit in 5 MiB together; others are deleted.
void prune_folder(const std::filesystem::path& dir);

}  // namespace vokta::diag_session
