#include "desktop/diagnostics/temp_logs/temp_logs_commands.hpp"

#include <utility>

#include "common/json/decode.hpp"
#include "common/log/log.hpp"
#include "desktop/base/commands/app_data_dir.hpp"
#include "desktop/base/commands/blocking_work.hpp"
#include "desktop/diagnostics/temp_logs/temp_logs.hpp"

namespace vokta::temp_logs {

namespace {

using commands::CommandContext;
using commands::CommandOutcome;

constexpr std::string_view kLogTarget = "vokta_lib::temp_logs";

CommandOutcome temp_log_storage_stats_command(const CommandContext& context) {
    auto root = resolve_root(context.app);
    if (!root) return std::unexpected(json::Value(std::move(root.error())));
    auto stats = commands::run_blocking(context, [root = *root] { return collect_stats(root); });
    if (!stats) return std::unexpected(json::Value(std::move(stats.error())));
    return json::encode(*stats);
}

CommandOutcome clear_temp_logs_command(const CommandContext& context) {
    auto root = resolve_root(context.app);
    if (!root) return std::unexpected(json::Value(std::move(root.error())));
    auto cleared = commands::run_blocking(context, [root = *root] { return clear(root); });
    if (!cleared) return std::unexpected(json::Value(std::move(cleared.error())));
    VOKTA_LOG_INFO(kLogTarget, "temporary diagnostic logs cleared; logging continues",
                   {"bytes_reclaimed", cleared->bytesReclaimed}, {"files_cleared", cleared->filesCleared},
                   {"files_removed", cleared->filesRemoved}, {"failed_files", cleared->failedFiles});
    return json::encode(*cleared);
}

constexpr auto kEntries = commands::sorted_entries({
    {"clear_temp_logs", commands::CommandKind::Asynchronous, &clear_temp_logs_command},
    {"temp_log_storage_stats", commands::CommandKind::Asynchronous, &temp_log_storage_stats_command},
});

}  // namespace

std::expected<std::filesystem::path, std::string> resolve_root(commands::shell::AppHandle& app) {
    auto folder = commands::app_data_dir(app);
    if (!folder) return std::unexpected("app_data_unavailable: " + folder.error());
    return folder;
}

commands::CommandEntries temp_logs_command_entries() { return {commands::Wing::Diagnostics, kEntries}; }

}  // namespace vokta::temp_logs
