#include "desktop/lib/dispatcher.hpp"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "common/utf8.hpp"
#include "desktop/lib/native_input_commands.hpp"
#include "desktop/lib/shell_info.hpp"

namespace vokta::lib {
namespace {

constexpr auto kEntries = std::to_array<CommandEntry>({
    {"app_version", CommandKind::Synchronous, &app_version_command},
    {"core_info", CommandKind::Synchronous, &core_info_command},
    {"platform_capabilities", CommandKind::Synchronous, &platform_capabilities_command},
    {"runtime_engine_request_capture", CommandKind::Synchronous, &runtime_engine_request_capture_command},
    {"runtime_input_status", CommandKind::Synchronous, &runtime_input_status_command},
    {"runtime_set_raw_input_coalesce", CommandKind::Synchronous, &runtime_set_raw_input_coalesce_command},
    {"runtime_set_raw_input_overlay", CommandKind::Synchronous, &runtime_set_raw_input_overlay_command},
});

static_assert(std::ranges::is_sorted(kEntries, {}, &CommandEntry::name));

}  // namespace

std::span<const CommandEntry> command_entries() { return kEntries; }

const CommandEntry* find_entry(std::span<const CommandEntry> entries, std::string_view name) noexcept {
    if (name.size() < kShortestCommandName || name.size() > kLongestCommandName) {
        return nullptr;
    }
    const auto found = std::ranges::lower_bound(entries, name, {}, &CommandEntry::name);
    return found != entries.end() && found->name == name ? &*found : nullptr;
}

void run_entry(const CommandEntry& entry, shell::AppHandle& app, const shell::CommandCall& call) {
    const CommandOutcome outcome = entry.body(CommandContext{app, call});
    if (!outcome) {
        call.reply.reject(outcome.error());
        return;
    }
    // JSON text is UTF-8: a result with other bytes in its strings cannot be written.
    std::string text = json::to_string(*outcome);
    if (!common::is_valid_utf8(text)) {
        call.reply.reject_text("JSON error: invalid UTF-8 in a string of the result");
        return;
    }
    call.reply.resolve(std::move(text));
}

bool dispatch(std::span<const CommandEntry> entries, shell::AppHandle& app, shell::CommandCall call) {
    const CommandEntry* entry = find_entry(entries, call.name);
    if (entry == nullptr) {
        return false;
    }
    if (entry->kind == CommandKind::Synchronous) {
        run_entry(*entry, app, call);
        return true;
    }
    auto runtime = app.state().get<AsyncRuntime>();
    if (!runtime) {
        call.reply.reject_text(state_not_managed_text(call.name, "runtime"));
        return true;
    }
    runtime->spawn([entry, &app, call = std::move(call)] { run_entry(*entry, app, call); });
    return true;
}

bool dispatch_command(shell::AppHandle& app, shell::CommandCall call) {
    return dispatch(command_entries(), app, std::move(call));
}

}  // namespace vokta::lib
