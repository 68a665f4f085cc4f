#pragma once
// The web app's temporary-log card: `temp_log_storage_stats` and `clear_temp_logs`.
#include <expected>
#include <filesystem>
#include <string>

#include "desktop/base/commands/dispatcher.hpp"

namespace vokta::temp_logs {

// The application data folder, or "app_data_unavailable: " and why it is not known.
std::expected<std::filesystem::path, std::string> resolve_root(commands::shell::AppHandle& app);

commands::CommandEntries temp_logs_command_entries();

}  // namespace vokta::temp_logs
