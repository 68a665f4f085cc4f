#include "driver-helper/recovery_points.hpp"

#include <algorithm>
#include <system_error>

#include "common/log/log.hpp"
#include "driver-helper/driver_store.hpp"
#include "platform/host.hpp"

namespace vokta::driver_helper::bind {
namespace {

constexpr std::string_view kRecoveryTarget = "vokta_driver_helper::bind";

std::optional<std::string> metadata_text(const std::optional<json::Value>& metadata, const char* key) {
    if (!metadata || !metadata->is_object()) return std::nullopt;
    const auto found = metadata->find(key);
    if (found == metadata->end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// The name's extension is exactly "json": the text after its last ".", when that "." is not
// the name's first character.
bool has_json_extension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot != std::string::npos && dot != 0 && name.substr(dot + 1) == "json";
}

}  // namespace

RecoveryPointEntry recovery_point_entry(const SavedState& state, std::string state_file) {
    RecoveryPointEntry entry;
    entry.state_file = std::move(state_file);
    entry.instance_id = state.instance_id;
    entry.saved_at = format_saved_at(state.saved_at.time);
    entry.original_service = state.original.current_service;
    entry.original_inf = state.original.current_inf;
    entry.installed_oem_inf = state.installed_oem_inf;
    entry.has_change = state.installed_oem_inf.has_value();
    entry.package_source = metadata_text(state.recovery_metadata, "packageSource");
    entry.trace_id = metadata_text(state.recovery_metadata, "operationTraceId");
    entry.device_name = metadata_text(state.recovery_metadata, "deviceName");
    entry.hardware_id = metadata_text(state.recovery_metadata, "targetHardwareId");
    if (!entry.hardware_id) {
        const auto& ids = state.original.hardware_ids;
        const auto found = std::ranges::find_if(ids, [](const std::string& id) {
            return contains_ignoring_case(id, "VID_");
        });
        if (found != ids.end()) entry.hardware_id = *found;
    }
    return entry;
}

void sort_recovery_points(std::vector<RecoveryPointEntry>& entries) {
    std::ranges::stable_sort(entries, [](const RecoveryPointEntry& a, const RecoveryPointEntry& b) {
        if (!a.saved_at || !b.saved_at) return a.saved_at.has_value() && !b.saved_at.has_value();
        return *a.saved_at > *b.saved_at;
    });
}

HelperResult<std::vector<RecoveryPointEntry>> list_recovery_points() {
    const auto folder = state_dir();
    if (!folder) return std::unexpected(folder.error());
    std::vector<RecoveryPointEntry> entries;
    std::error_code error;
    std::filesystem::directory_iterator listing(folder->path(), error);
    if (error) return entries;
    for (; !error && listing != std::filesystem::directory_iterator(); listing.increment(error)) {
        const std::filesystem::directory_entry& item = *listing;
        const std::string name = item.path().filename().string();
        if (!has_json_extension(name)) continue;
        auto state = load_state(item.path());
        if (!state) {
            VOKTA_LOG_DEBUG(kRecoveryTarget, "recovery point left out", {"file", name}, {"code", state.error().code});
            continue;
        }
        entries.push_back(recovery_point_entry(*state, item.path().string()));
    }
    sort_recovery_points(entries);
    return entries;
}

HelperResult<RestoreData> restore(const std::string& state_file, bool dry_run, const DriverStorePorts& ports) {
    const bool elevated = ports.elevated();
    if (!dry_run && !elevated) {
        return std::unexpected(HelperError{"not_elevated", "restore requires the helper to run as " +
                                                               std::string(platform::elevated_privilege_name())});
    }
    // An elevated run reaches the file once, through its own state folder, and rewrites it there.
    std::optional<StatePlace> place;
    if (elevated) {
        auto own = own_state_place(state_file);
        if (!own) return std::unexpected(std::move(own.error()));
        place = std::move(*own);
    }
    auto state = place ? load_state(*place) : load_state(state_file);
    if (!state) return std::unexpected(std::move(state.error()));
    RestoreData data{.instance_id = state->instance_id,
                     .removed_oem_inf = state->installed_oem_inf,
                     .state_file = state_file,
                     .dry_run = dry_run};
    if (!state->installed_oem_inf || dry_run) return data;

    // The file names what to remove; it is removed only when it is one of the product's
    // packages in the store now, so an edited state never removes another vendor's driver.
    const std::string& name = *state->installed_oem_inf;
    const HelperError not_vokta{"not_vokta", "not a Vokta package in the driver store: " + name};
    if (!is_published_name(name)) return std::unexpected(not_vokta);
    const auto live = live_product_set(ports.pnputil);
    if (!live) return std::unexpected(live.error());
    if (!find_live(*live, name)) return std::unexpected(not_vokta);

    const auto run = ports.pnputil({"/delete-driver", name, "/uninstall", "/force"}, kPnputilRemoveLimit);
    if (!run) return std::unexpected(HelperError{"pnputil_spawn", "spawn pnputil failed: " + run.error()});
    if (run->exit_code != 0) {
        json::Value details = json::Value::object();
        details["exit_code"] = run->exit_code ? json::Value(*run->exit_code) : json::Value(nullptr);
        details["stderr"] = run->stderr_text;
        details["stdout"] = run->stdout_text;
        return std::unexpected(HelperError{"pnputil_failed",
                                           "pnputil /delete-driver " + name + " exit " + exit_text(run->exit_code) +
                                               "; stderr=" + trimmed(run->stderr_text),
                                           std::move(details)});
    }
    state->installed_oem_inf.reset();
    // Only an elevated run gets here, so the file is the one reached through the held folder.
    if (auto saved = save_state(*state, *place); !saved) return std::unexpected(std::move(saved.error()));
    VOKTA_LOG_INFO(kRecoveryTarget, "driver package removed", {"oem_inf", name});
    return data;
}

}  // namespace vokta::driver_helper::bind
