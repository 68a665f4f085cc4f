#pragma once
// The name of one driver package for one target device and platform, computed from the
// interface's dossier: it names the package's cache and staging folders and the install plan's
// package key.
#include <initializer_list>
#include <string>
#include <string_view>

#include "common/json/value.hpp"

namespace vokta::core::drivers {

// The template version a dossier without one stands for.
inline constexpr std::string_view kDefaultTemplateVersion = "vokta-driver-temp-v1";

// "drv_" and 32 lower-case hex digits, or "" when the dossier names no target hardware id.
// Only template_version, target.hardware_id, os.name and os.arch count.
std::string driver_package_key(const json::Value& dossier);

// The text a dossier member stands for when every object on `path` is an object and the member
// is a string; nullptr otherwise.
const std::string* dossier_text(const json::Value& dossier, std::initializer_list<std::string_view> path);

}  // namespace vokta::core::drivers
