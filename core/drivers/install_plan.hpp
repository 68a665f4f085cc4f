#pragma once
// The install plan: which verified package to bind to which interface, where it lies and what
// the recovery point will record. Made by the resolver, shown by the driver wizard.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "common/json/record.hpp"
#include "core/drivers/verify.hpp"

namespace vokta::core::drivers {

enum class DriverPlanSource { cache, cloud, server_pending };

struct DriverPlanInterface {
    std::string instance_id;
    std::string hardware_id;
    std::optional<std::string> function_label{};
    std::optional<std::string> current_service{};
    std::optional<std::string> current_inf{};
    friend bool operator==(const DriverPlanInterface&, const DriverPlanInterface&) = default;
};

struct DriverPlanRecoveryPoint {
    std::string instance_id;
    std::string hardware_id;
    std::optional<std::string> original_service{};
    std::optional<std::string> original_inf{};
    std::string original_driver_state;
    friend bool operator==(const DriverPlanRecoveryPoint&, const DriverPlanRecoveryPoint&) = default;
};

struct DriverInstallPlan {
    DriverPlanSource source = DriverPlanSource::server_pending;
    std::string package_key;  // computed here, never the cloud's
    std::string target_hardware_id;
    DriverPlanInterface interface;
    DriverPlanRecoveryPoint recovery_point;
    DriverPackageVerification verification;
    std::optional<std::string> signature_status{};
    std::optional<std::uint64_t> expires_in_seconds{};
    std::optional<std::string> package_zip_path{};
    std::optional<std::string> request_id{};
    bool dry_run = true;  // a plan never installs anything itself
    bool ready = false;
    friend bool operator==(const DriverInstallPlan&, const DriverInstallPlan&) = default;
};

// "cache", "cloud" or "server_pending".
std::string_view source_text(DriverPlanSource source);

}  // namespace vokta::core::drivers

template <>
struct vokta::json::Enum<vokta::core::drivers::DriverPlanSource> {
    using E = vokta::core::drivers::DriverPlanSource;
    static constexpr std::pair<E, std::string_view> variants[] = {
        {E::cache, "cache"}, {E::cloud, "cloud"}, {E::server_pending, "server_pending"}};
};

template <>
struct vokta::json::Record<vokta::core::drivers::DriverPlanInterface> {
    using T = vokta::core::drivers::DriverPlanInterface;
    static constexpr std::string_view name = "DriverPlanInterface";
    static constexpr auto fields = std::tuple{
        vokta::json::field("instanceId", &T::instance_id),
        vokta::json::field("hardwareId", &T::hardware_id),
        vokta::json::field("functionLabel", &T::function_label).skip_if_none(),
        vokta::json::field("currentService", &T::current_service).skip_if_none(),
        vokta::json::field("currentInf", &T::current_inf).skip_if_none(),
    };
};

template <>
struct vokta::json::Record<vokta::core::drivers::DriverPlanRecoveryPoint> {
    using T = vokta::core::drivers::DriverPlanRecoveryPoint;
    static constexpr std::string_view name = "DriverPlanRecoveryPoint";
    static constexpr auto fields = std::tuple{
        vokta::json::field("instanceId", &T::instance_id),
        vokta::json::field("hardwareId", &T::hardware_id),
        vokta::json::field("originalService", &T::original_service).skip_if_none(),
        vokta::json::field("originalInf", &T::original_inf).skip_if_none(),
        vokta::json::field("originalDriverState", &T::original_driver_state),
    };
};

template <>
struct vokta::json::Record<vokta::core::drivers::DriverInstallPlan> {
    using T = vokta::core::drivers::DriverInstallPlan;
    static constexpr std::string_view name = "DriverInstallPlan";
    static constexpr auto fields = std::tuple{
        vokta::json::field("source", &T::source),
        vokta::json::field("packageKey", &T::package_key),
        vokta::json::field("targetHardwareId", &T::target_hardware_id),
        vokta::json::field("interface", &T::interface),
        vokta::json::field("recoveryPoint", &T::recovery_point),
        vokta::json::field("verification", &T::verification),
        vokta::json::field("signatureStatus", &T::signature_status).skip_if_none(),
        vokta::json::field("expiresInSeconds", &T::expires_in_seconds).skip_if_none(),
        vokta::json::field("packageZipPath", &T::package_zip_path).skip_if_none(),
        vokta::json::field("requestId", &T::request_id).skip_if_none(),
        vokta::json::field("dryRun", &T::dry_run),
        vokta::json::field("ready", &T::ready),
    };
};
