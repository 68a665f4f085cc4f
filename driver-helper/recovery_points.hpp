#pragma once
// The two subcommands over the recovery states: `list-recovery-points`, every readable state of
// the state folder newest first, and `restore`, which removes the package a binding installed
// and records that nothing is installed any more.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "driver-helper/helper_error.hpp"
#include "driver-helper/pnputil.hpp"
#include "driver-helper/recovery_state.hpp"

namespace vokta::driver_helper {

struct RecoveryPointEntry {
    std::string state_file;
    std::string instance_id;
    std::optional<std::string> saved_at;
    std::optional<std::string> original_service;
    std::optional<std::string> original_inf;
    std::optional<std::string> installed_oem_inf;
    bool has_change = false;
    std::optional<std::string> package_source;
    std::optional<std::string> trace_id;
    std::optional<std::string> hardware_id;
    std::optional<std::string> device_name;
};

struct RecoveryPointsData {
    std::vector<RecoveryPointEntry> points;
};

struct RestoreData {
    std::string instance_id;
    std::optional<std::string> removed_oem_inf;
    std::string state_file;
    bool dry_run = false;
};

// What the driver-store subcommands reach on the machine.
struct DriverStorePorts {
    std::function<bool()> elevated;
    PnputilRunner pnputil;
};

namespace bind {

RecoveryPointEntry recovery_point_entry(const SavedState& state, std::string state_file);
// Newest first by saved_at text, entries without one last; equal times keep their order.
void sort_recovery_points(std::vector<RecoveryPointEntry>& entries);

HelperResult<std::vector<RecoveryPointEntry>> list_recovery_points();

HelperResult<RestoreData> restore(const std::string& state_file, bool dry_run, const DriverStorePorts& ports);

}  // namespace bind
}  // namespace vokta::driver_helper

template <>
struct vokta::json::Record<vokta::driver_helper::RecoveryPointEntry> {
    using T = vokta::driver_helper::RecoveryPointEntry;
    static constexpr std::string_view name = "RecoveryPointEntry";
    static constexpr auto fields = std::tuple{
        field("state_file", &T::state_file),     field("instance_id", &T::instance_id),
        field("saved_at", &T::saved_at),         field("original_service", &T::original_service),
        field("original_inf", &T::original_inf), field("installed_oem_inf", &T::installed_oem_inf),
        field("has_change", &T::has_change),     field("package_source", &T::package_source),
        field("trace_id", &T::trace_id),         field("hardware_id", &T::hardware_id),
        field("device_name", &T::device_name),
    };
};

template <>
struct vokta::json::Record<vokta::driver_helper::RecoveryPointsData> {
    using T = vokta::driver_helper::RecoveryPointsData;
    static constexpr std::string_view name = "RecoveryPointsData";
    static constexpr auto fields = std::tuple{field("points", &T::points)};
};

template <>
struct vokta::json::Record<vokta::driver_helper::RestoreData> {
    using T = vokta::driver_helper::RestoreData;
    static constexpr std::string_view name = "RestoreData";
    static constexpr auto fields = std::tuple{
        field("instance_id", &T::instance_id),
        field("removed_oem_inf", &T::removed_oem_inf),
        field("state_file", &T::state_file),
        field("dry_run", &T::dry_run),
    };
};
