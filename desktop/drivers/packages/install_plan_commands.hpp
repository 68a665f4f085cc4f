#pragma once
// The web app's driver-package commands: `driver_resolve_install_plan`, which resolves a
// verified package for one interface and journals the lookup and the check, and
// `driver_subscribe_notification`, which asks to be told by e-mail when a pending package is out.
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include <nlohmann/json.hpp>  // a member holds a json::Value

#include "common/json/record.hpp"
#include "common/json/value.hpp"
#include "desktop/base/commands/dispatcher.hpp"

namespace vokta::packages {

struct ResolvePlanArgs {
    json::Value dossier;
    std::string instance_id;
    std::optional<std::string> current_inf{};
    std::string language;
};

struct SubscribeArgs {
    std::string package_key;
    std::string request_id;
    std::string email;
    std::string language;
    std::string device_label{};
};

struct SubscribeAnswer {
    std::string status;
};

commands::CommandEntries install_plan_command_entries();

}  // namespace vokta::packages

template <>
struct vokta::json::Record<vokta::packages::ResolvePlanArgs> {
    using T = vokta::packages::ResolvePlanArgs;
    static constexpr std::string_view name = "ResolvePlanArgs";
    static constexpr auto fields = std::tuple{
        vokta::json::field("dossier", &T::dossier),
        vokta::json::field("instanceId", &T::instance_id),
        vokta::json::field("currentInf", &T::current_inf),
        vokta::json::field("language", &T::language),
    };
};

template <>
struct vokta::json::Record<vokta::packages::SubscribeArgs> {
    using T = vokta::packages::SubscribeArgs;
    static constexpr std::string_view name = "SubscribeArgs";
    static constexpr auto fields = std::tuple{
        vokta::json::field("packageKey", &T::package_key),
        vokta::json::field("requestId", &T::request_id),
        vokta::json::field("email", &T::email),
        vokta::json::field("language", &T::language),
        vokta::json::field("deviceLabel", &T::device_label).with_default(),
    };
};

template <>
struct vokta::json::Record<vokta::packages::SubscribeAnswer> {
    using T = vokta::packages::SubscribeAnswer;
    static constexpr std::string_view name = "SubscribeAnswer";
    static constexpr auto fields = std::tuple{vokta::json::field("status", &T::status)};
};
