#include "driver-helper/cleanup.hpp"

#include "common/log/log.hpp"
#include "driver-helper/driver_store.hpp"
#include "platform/host.hpp"

namespace vokta::driver_helper::bind {
namespace {

constexpr std::string_view kCleanupTarget = "vokta_driver_helper::bind";
constexpr int kNotFoundExit = 259;

// Deletes the state folder with everything in it. It must be the helper's own, reached once
// without a link below the product folder held here; a link in its place is refused, and the
// removal never follows a link inside it.
bool purge_state_folder() {
    const auto base = state_base();
    if (!base) return false;
    const std::string top[] = {"Vokta"};
    const auto product = platform::OwnFolder::open(*base, top);
    // The state folder made or checked as state_dir() makes it, from the folder held here.
    if (!product || !product->child("driver-helper")) return false;
    const auto removed = product->remove_tree("driver-helper");
    if (!removed) VOKTA_LOG_WARN(kCleanupTarget, "state folder purge failed", {"error", removed.error().text});
    return removed.has_value();
}

}  // namespace

HelperResult<CleanupData> cleanup(const std::vector<std::string>& oem_infs, bool all, bool purge_state, bool dry_run,
                                  const DriverStorePorts& ports) {
    if (!dry_run && !ports.elevated()) {
        return std::unexpected(HelperError{"not_elevated", "cleanup requires the helper to run as " +
                                                               std::string(platform::elevated_privilege_name())});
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
