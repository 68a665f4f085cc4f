#include "desktop/base/commands/dispatcher.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/log/log.hpp"
#include "common/utf8.hpp"
#include "desktop/base/commands/log_target.hpp"

namespace vokta::commands {

namespace {

// The code a failure is logged under: an error text up to its first ':', or the "code" or
// "kind" member of an error object. What follows the code may quote the command's input (a
// decoder message quotes the value it refused), so it never reaches the log.
std::string_view failure_code(const json::Value& error) {
    const json::Value* code = &error;
    if (error.is_object()) {
        for (const std::string_view key : {"code", "kind"}) {
            const auto member = error.find(key);
            if (member != error.end() && member->is_string()) {
                code = &*member;
                break;
            }
        }
    }
    if (!code->is_string()) {
        return "unrecognised error";
    }
    const std::string_view text = code->get_ref<const std::string&>();
    return text.substr(0, text.find(':'));
}

void answer_failure(const CommandEntry& entry, const shell::CommandCall& call, const json::Value& error) {
    if (entry.failure_shown == FailureShown::ToUser) {
        VOKTA_LOG_WARN(kLogTarget, "command failed", {"command", entry.name}, {"code", failure_code(error)});
    }
    call.reply.reject(error);
}

}  // namespace

std::expected<std::vector<CommandEntry>, std::string> merge_entries(std::initializer_list<CommandEntries> modules) {
    struct Registered {
        CommandEntry entry;
        Wing wing;  // of the module that registered it
    };
    std::vector<Registered> registered;
    for (const CommandEntries& module : modules) {
        for (const CommandEntry& entry : module.entries) {
            registered.push_back({entry, module.wing});
        }
    }
    std::ranges::stable_sort(registered, {}, [](const Registered& r) { return r.entry.name; });
    std::vector<CommandEntry> merged;
    merged.reserve(registered.size());
    for (const auto& [entry, wing] : registered) {
        if (!merged.empty() && merged.back().name == entry.name) {
            return std::unexpected(fmt::format("command {} is registered twice", entry.name));
        }
        const CommandName* row = find_command_name(entry.name);
        if (row == nullptr) {
            return std::unexpected(fmt::format("command {} is not in the command table", entry.name));
        }
        if (row->kind != entry.kind) {
            return std::unexpected(fmt::format("command {} is registered with the wrong kind", entry.name));
        }
        if (row->owner != wing) {
            return std::unexpected(
                fmt::format("command {} is registered by a module of the {} wing, not of its owner {}", entry.name,
                            wing_name(wing), wing_name(row->owner)));
        }
        merged.push_back(entry);
    }
    return merged;
}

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
        answer_failure(entry, call, outcome.error());
        return;
    }
    // JSON text is UTF-8: a result with other bytes in its strings cannot be written.
    std::string text = json::to_string(*outcome);
    if (!common::is_valid_utf8(text)) {
        answer_failure(entry, call, json::Value("JSON error: invalid UTF-8 in a string of the result"));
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
        answer_failure(*entry, call, json::Value(state_not_managed_text(call.name, "runtime")));
        return true;
    }
    runtime->spawn([entry, &app, call = std::move(call)] { run_entry(*entry, app, call); });
    return true;
}

}  // namespace vokta::commands
