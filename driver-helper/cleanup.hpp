#pragma once
// `cleanup`: removes chosen product packages (or all of them) from the driver store, each
// checked again against a fresh listing, and can delete the recovery-state folder.
#include <string>
#include <vector>

#include "driver-helper/helper_error.hpp"
#include "driver-helper/recovery_points.hpp"

namespace vokta::driver_helper {

struct CleanupSkip {
    std::string published_name;
    std::string reason;
};

struct CleanupData {
    std::vector<std::string> removed;
    std::vector<CleanupSkip> skipped;
    bool purged_state = false;
    bool dry_run = false;
};

namespace bind {

HelperResult<CleanupData> cleanup(const std::vector<std::string>& oem_infs, bool all, bool purge_state, bool dry_run,
                                  const DriverStorePorts& ports);

}  // namespace bind
}  // namespace vokta::driver_helper

template <>
struct vokta::json::Record<vokta::driver_helper::CleanupSkip> {
    using T = vokta::driver_helper::CleanupSkip;
    static constexpr std::string_view name = "CleanupSkip";
    static constexpr auto fields = std::tuple{field("published_name", &T::published_name), field("reason", &T::reason)};
};

template <>
struct vokta::json::Record<vokta::driver_helper::CleanupData> {
    using T = vokta::driver_helper::CleanupData;
    static constexpr std::string_view name = "CleanupData";
    static constexpr auto fields = std::tuple{
        field("removed", &T::removed),
        field("skipped", &T::skipped),
        field("purged_state", &T::purged_state),
        field("dry_run", &T::dry_run),
    };
};
