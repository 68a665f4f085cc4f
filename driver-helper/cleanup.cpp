#include "driver-helper/cleanup.hpp"

#include <system_error>

#include "common/log/log.hpp"
#include "driver-helper/driver_store.hpp"

namespace vokta::driver_helper::bind {
namespace {

constexpr std::string_view kCleanupTarget = "vokta_driver_helper::bind";
constexpr int kNotFoundExit = 259;

// Deletes the state folder with everything in it. A link in its place is refused, and the
// removal never follows a link inside it.
bool purge_state_folder() {
    const auto folder = state_dir();
    if (!folder) return false;
    std::error_code error;
    const auto status = std::filesystem::symlink_status(*folder, error);
    if (error || std::filesystem::is_symlink(status)) return false;
    if (!std::filesystem::exists(status)) return true;
    std::filesystem::remove_all(*folder, error);
    if (error) VOKTA_LOG_WARN(kCleanupTarget, "state folder purge failed", {"error", error.message()});
    return !error;
}

}  // namespace

HelperResult<CleanupData> cleanup(const std::vector<std::string>& oem_infs, bool all, bool purge_state, bool dry_run,
                                  const DriverStorePorts& ports) {
    if (!dry_run && !ports.elevated()) {
        return std::unexpected(HelperError{"not_elevated", "cleanup requires the helper to run as administrator"});
    }
    const auto live = live_product_set(ports.pnputil);
    if (!live) return std::unexpected(live.error());

    std::vector<std::string> targets = oem_infs;
    if (all && oem_infs.empty()) {
        for (const TempDriverEntry& entry : *live) targets.push_back(entry.published_name);
    }

    CleanupData data;
    data.dry_run = dry_run;
    for (const std::string& target : targets) {
        if (!find_live(*live, target)) {
            data.skipped.push_back({target, "not_vokta"});
            continue;
        }
        if (dry_run) {
            data.removed.push_back(target);
            continue;
        }
        const auto run = ports.pnputil({"/delete-driver", target, "/uninstall", "/force"}, kPnputilRemoveLimit);
        if (!run) {
            data.skipped.push_back({target, "spawn pnputil failed: " + run.error()});
        } else if (run->exit_code == 0) {
            data.removed.push_back(target);
        } else if (run->exit_code == kNotFoundExit) {
            data.skipped.push_back({target, "not_found"});
        } else {
            data.skipped.push_back(
                {target, "pnputil_failed exit " + exit_text(run->exit_code) + "; stderr=" + trimmed(run->stderr_text)});
        }
    }
    data.purged_state = purge_state && !dry_run && purge_state_folder();
    VOKTA_LOG_INFO(kCleanupTarget, "cleanup done", {"removed", data.removed.size()}, {"skipped", data.skipped.size()});
    return data;
}

}  // namespace vokta::driver_helper::bind
