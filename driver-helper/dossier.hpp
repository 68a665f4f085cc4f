#pragma once
// The driver dossier: what the cloud lookup of a signed WinUSB package needs to know about one
// interface or single-function device. A generic JSON value with its keys sorted at every level.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/json/value.hpp"
#include "driver-helper/device_interface.hpp"

namespace vokta::driver_helper {

// What the scan hands over for one node; every text is borrowed from the scan's record.
struct DossierInput {
    std::optional<std::string_view> mi;
    std::optional<std::string_view> function_label;
    std::optional<std::string_view> current_service;
    std::optional<std::string_view> windows_name;
    std::optional<std::string_view> windows_mfg;
    std::optional<std::string_view> bc_device;
    std::string_view vid;
    std::string_view pid;
    std::string_view arch;
    std::span<const std::string> compatible_ids;
    SafetyFlags safety_flags;
    ClassCodes codes;
};

namespace dossier {

json::Value build_dossier(const DossierInput& input);

}  // namespace dossier

}  // namespace vokta::driver_helper
