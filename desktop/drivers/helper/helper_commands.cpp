#include "desktop/drivers/helper/helper_commands.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "common/json/decode.hpp"
#include "common/json/record.hpp"
#include "desktop/base/commands/blocking_work.hpp"
#include "desktop/drivers/helper/helper_runner.hpp"
#include "desktop/drivers/journal/driver_journal.hpp"
#include "platform/uuid.hpp"

namespace vokta::helper {

struct InspectArgs {
    std::vector<std::string> vid;
    std::vector<std::string> pid;
};

struct BindHelperArgs {
    std::string instance_id;
    std::optional<std::string> interface_guid;
    std::string manufacturer = "Merzo";
    std::string product = "VoktaM0";
    bool dry_run = false;
    bool elevated = false;
    std::optional<std::string> package_zip_path;
    // The SHA-256 the install plan verified, which the helper checks again before it extracts.
    std::optional<std::string> package_sha256;
    std::optional<json::Value> recovery_metadata;
};

struct RestoreHelperArgs {
    std::string state_file;
    bool dry_run = false;
    bool elevated = false;
};

struct CleanupArgs {
    std::vector<std::string> oem_inf;
    bool all = false;
    bool purge_state = false;
    bool dry_run = false;
};

}  // namespace vokta::helper

template <>
struct vokta::json::Record<vokta::helper::InspectArgs> {
    using A = vokta::helper::InspectArgs;
    static constexpr std::string_view name = "InspectArgs";
    static constexpr auto fields = std::tuple{field("vid", &A::vid).with_default(),
                                              field("pid", &A::pid).with_default()};
};

template <>
struct vokta::json::Record<vokta::helper::BindHelperArgs> {
    using A = vokta::helper::BindHelperArgs;
    static constexpr std::string_view name = "BindHelperArgs";
    static constexpr auto fields = std::tuple{
        field("instanceId", &A::instance_id),
        field("interfaceGuid", &A::interface_guid),
        field("manufacturer", &A::manufacturer).with_default(),
        field("product", &A::product).with_default(),
        field("dryRun", &A::dry_run).with_default(),
        field("elevated", &A::elevated).with_default(),
        field("packageZipPath", &A::package_zip_path),
        field("packageSha256", &A::package_sha256),
        field("recoveryMetadata", &A::recovery_metadata),
    };
};

template <>
struct vokta::json::Record<vokta::helper::RestoreHelperArgs> {
    using A = vokta::helper::RestoreHelperArgs;
    static constexpr std::string_view name = "RestoreHelperArgs";
    static constexpr auto fields = std::tuple{field("stateFile", &A::state_file),
                                              field("dryRun", &A::dry_run).with_default(),
                                              field("elevated", &A::elevated).with_default()};
};

template <>
struct vokta::json::Record<vokta::helper::CleanupArgs> {
    using A = vokta::helper::CleanupArgs;
    static constexpr std::string_view name = "CleanupArgs";
    static constexpr auto fields = std::tuple{field("oemInf", &A::oem_inf).with_default(),
                                              field("all", &A::all).with_default(),
                                              field("purgeState", &A::purge_state).with_default(),
                                              field("dryRun", &A::dry_run).with_default()};
};

namespace vokta::helper {

using commands::CommandContext;
using commands::CommandOutcome;
using journal::DriverJournalEntry;
using journal::DriverJournalEvent;

namespace {

constexpr std::string_view kStateKey = "state";

// One helper run as a command wants it. The journal entry, when the run is journalled, lacks
// only its outcome and code.
struct HelperCall {
    std::vector<std::string> args;
    bool elevated = false;
    std::chrono::nanoseconds timeout{0};
    std::optional<DriverJournalEntry> entry;
};

std::vector<std::string> traced(std::string_view subcommand, const std::string& trace_id) {
    return {std::string(subcommand), "--trace-id", trace_id};
}

void append_each(std::vector<std::string>& args, std::string_view option, const std::vector<std::string>& values) {
    for (const auto& value : values) {
        args.emplace_back(option);
        args.push_back(value);
    }
}

DriverJournalEntry journal_entry(DriverJournalEvent event, std::string event_id, const std::string& trace_id) {
    DriverJournalEntry entry;
    entry.event_id = std::move(event_id);
    entry.event = event;
    entry.trace_id = trace_id;
    return entry;
}

// The ids a call may need: its trace id, the journal entry's id and the elevated run's response
// name. Made before anything runs, so a failing random source leaves nothing half done.
struct CallIds {
    std::string trace_id;
    std::string event_id;
    std::string response_id;
};

std::expected<CallIds, json::Value> call_ids(DriverHelperState& state) {
    auto trace = platform::uuid_v4(*state.random);
    if (!trace) return std::unexpected(json::Value(trace.error().text));
    auto event = platform::uuid_v4(*state.random);
    if (!event) return std::unexpected(json::Value(event.error().text));
    auto response = platform::uuid_v4(*state.random);
    if (!response) return std::unexpected(json::Value(response.error().text));
    return CallIds{std::move(*trace), std::move(*event), std::move(*response)};
}

std::optional<std::string> text_member(const json::Value& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// Runs the call on the blocking pool, so the dispatcher serves other commands meanwhile.
CommandOutcome run_call(const CommandContext& context, const std::shared_ptr<DriverHelperState>& state,
                        journal::DriverJournal& journal, HelperCall call, const CallIds& ids) {
    auto ran = commands::run_blocking(context, [state, call, response_id = ids.response_id] {
        return call.elevated ? run_helper_elevated_named(*state, call.args, call.timeout, response_id)
                             : run_helper(*state, call.args, call.timeout);
    });
    if (!ran) return std::unexpected(json::Value(std::move(ran.error())));
    json::Value answer = *ran ? std::move(**ran) : helper_error_envelope(ran->error(), ids.trace_id);
    if (call.entry) {
        auto [outcome, code] = journal_outcome(answer);
        call.entry->outcome = outcome;
        call.entry->code = std::move(code);
        call.entry->at = std::chrono::system_clock::now();
        journal::append_journal_entry(journal, *call.entry);
    }
    return answer;
}

// The shared frame of the six commands: arguments, state and ids first, then the call.
template <class Args, class Build>
CommandOutcome helper_command(const CommandContext& context, Build build) {
    std::optional<Args> args;
    if constexpr (!std::is_same_v<Args, std::monostate>) {
        auto decoded = commands::json_arg<Args>(context, "args");
        if (!decoded) return std::unexpected(decoded.error());
        args = std::move(*decoded);
    } else {
        args.emplace();
    }
    auto state = commands::state_arg<DriverHelperState>(context, kStateKey);
    if (!state) return std::unexpected(state.error());
    auto journal = commands::state_arg<journal::DriverJournal>(context, kStateKey);
    if (!journal) return std::unexpected(journal.error());
    auto ids = call_ids(**state);
    if (!ids) return std::unexpected(ids.error());
    std::expected<HelperCall, json::Value> call = build(*args, *ids, (*state)->timeouts);
    if (!call) return std::unexpected(call.error());
    return run_call(context, *state, **journal, std::move(*call), *ids);
}

// The metadata handed to the helper: an object gets the call's trace id, anything else goes as given.
std::expected<std::string, json::Value> recovery_metadata_text(const std::optional<json::Value>& given,
                                                               const std::string& trace_id) {
    json::Value metadata = given && !given->is_null() ? *given : json::Value::object();
    if (metadata.is_object()) {
        json::sort_keys(metadata);
        json::map_insert(metadata, "operationTraceId", trace_id);
    } else {
        json::sort_keys(metadata);
    }
    try {
        return json::to_string(metadata);
    } catch (const std::exception& e) {
        return std::unexpected(json::Value(std::string("recovery_metadata_encode: ") + e.what()));
    }
}

CommandOutcome inspect_command(const CommandContext& context) {
    return helper_command<InspectArgs>(context, [](const InspectArgs& a, const CallIds& ids,
                                                   const HelperTimeouts& timeouts) {
        HelperCall call{traced("inspect", ids.trace_id), false, timeouts.inspect, std::nullopt};
        append_each(call.args, "--vid", a.vid);
        append_each(call.args, "--pid", a.pid);
        return std::expected<HelperCall, json::Value>(std::move(call));
    });
}

CommandOutcome bind_command(const CommandContext& context) {
    return helper_command<BindHelperArgs>(
        context,
        [](const BindHelperArgs& a, const CallIds& ids,
           const HelperTimeouts& timeouts) -> std::expected<HelperCall, json::Value> {
            auto metadata = recovery_metadata_text(a.recovery_metadata, ids.trace_id);
            if (!metadata) return std::unexpected(metadata.error());
            HelperCall call{traced("bind", ids.trace_id), a.elevated && !a.dry_run, timeouts.bind, std::nullopt};
            for (const auto& [option, value] :
                 {std::pair<std::string_view, const std::string*>{"--instance-id", &a.instance_id},
                  {"--manufacturer", &a.manufacturer},
                  {"--product", &a.product},
                  {"--recovery-metadata", &*metadata}}) {
                call.args.emplace_back(option);
                call.args.push_back(*value);
            }
            if (a.interface_guid) append_each(call.args, "--interface-guid", {*a.interface_guid});
            if (a.dry_run) call.args.emplace_back("--dry-run");
            if (a.package_zip_path) append_each(call.args, "--package-zip", {*a.package_zip_path});
            if (a.package_sha256) append_each(call.args, "--package-sha256", {*a.package_sha256});
            if (!a.dry_run) {
                auto entry = journal_entry(DriverJournalEvent::DriverInstall, ids.event_id, ids.trace_id);
                entry.instance_id = a.instance_id;
                if (a.recovery_metadata && a.recovery_metadata->is_object()) {
                    entry.package_source = text_member(*a.recovery_metadata, "packageSource");
                    entry.package_key = text_member(*a.recovery_metadata, "packageKey");
                    entry.hardware_id = text_member(*a.recovery_metadata, "targetHardwareId");
                }
                call.entry = std::move(entry);
            }
            return call;
        });
}

CommandOutcome restore_command(const CommandContext& context) {
    return helper_command<RestoreHelperArgs>(context, [](const RestoreHelperArgs& a, const CallIds& ids,
                                                         const HelperTimeouts& timeouts) {
        HelperCall call{traced("restore", ids.trace_id), a.elevated && !a.dry_run, timeouts.restore, std::nullopt};
        append_each(call.args, "--state-file", {a.state_file});
        if (a.dry_run) {
            call.args.emplace_back("--dry-run");
        } else {
            call.entry = journal_entry(DriverJournalEvent::DriverRestore, ids.event_id, ids.trace_id);
        }
        return std::expected<HelperCall, json::Value>(std::move(call));
    });
}

CommandOutcome cleanup_command(const CommandContext& context) {
    return helper_command<CleanupArgs>(context, [](const CleanupArgs& a, const CallIds& ids,
                                                   const HelperTimeouts& timeouts) {
        HelperCall call{traced("cleanup", ids.trace_id), !a.dry_run, timeouts.cleanup, std::nullopt};
        append_each(call.args, "--oem-inf", a.oem_inf);
        if (a.all) call.args.emplace_back("--all");
        if (a.purge_state) call.args.emplace_back("--purge-state");
        if (a.dry_run) {
            call.args.emplace_back("--dry-run");
        } else {
            call.entry = journal_entry(DriverJournalEvent::TempDriverCleanup, ids.event_id, ids.trace_id);
        }
        return std::expected<HelperCall, json::Value>(std::move(call));
    });
}

// The two lists take no arguments and run plainly.
template <const char* Subcommand>
CommandOutcome list_command(const CommandContext& context) {
    return helper_command<std::monostate>(context, [](std::monostate, const CallIds& ids,
                                                      const HelperTimeouts& timeouts) {
        return std::expected<HelperCall, json::Value>(
            HelperCall{traced(Subcommand, ids.trace_id), false, timeouts.lists, std::nullopt});
    });
}

constexpr char kListRecoveryPoints[] = "list-recovery-points";
constexpr char kEnumTempDrivers[] = "enum-temp-drivers";

constexpr auto kHelperEntries = commands::sorted_entries({
    {"driver_cleanup_temp_drivers", commands::CommandKind::Asynchronous, &cleanup_command},
    {"driver_helper_bind", commands::CommandKind::Asynchronous, &bind_command},
    {"driver_helper_inspect", commands::CommandKind::Asynchronous, &inspect_command},
    {"driver_helper_restore", commands::CommandKind::Asynchronous, &restore_command},
    {"driver_list_recovery_points", commands::CommandKind::Asynchronous, &list_command<kListRecoveryPoints>},
    {"driver_list_temp_drivers", commands::CommandKind::Asynchronous, &list_command<kEnumTempDrivers>},
});

}  // namespace

commands::CommandEntries helper_command_entries() { return {commands::Wing::Drivers, kHelperEntries}; }

}  // namespace vokta::helper
