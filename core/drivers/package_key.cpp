#include "core/drivers/package_key.hpp"

#include <nlohmann/json.hpp>

#include "common/text.hpp"
#include "core/api/signing.hpp"
#include "core/drivers/ascii.hpp"

namespace vokta::core::drivers {
namespace {

// The trimmed member, or `fallback` when it is missing or blank.
std::string trimmed_or(const json::Value& dossier, std::initializer_list<std::string_view> path,
                       std::string_view fallback) {
    const std::string* text = dossier_text(dossier, path);
    const std::string_view trimmed = text ? common::trim(*text) : std::string_view{};
    return std::string(trimmed.empty() ? fallback : trimmed);
}

}  // namespace

const std::string* dossier_text(const json::Value& dossier, std::initializer_list<std::string_view> path) {
    const json::Value* at = &dossier;
    for (const std::string_view step : path) {
        if (!at->is_object()) return nullptr;
        const auto found = at->find(step);
        if (found == at->end()) return nullptr;
        at = &*found;
    }
    return at->is_string() ? at->get_ptr<const std::string*>() : nullptr;
}

std::string driver_package_key(const json::Value& dossier) {
    const std::string template_version = trimmed_or(dossier, {"template_version"}, kDefaultTemplateVersion);
    const std::string hardware_id = trimmed_or(dossier, {"target", "hardware_id"}, "");
    if (hardware_id.empty()) return {};
    std::string os = to_ascii_lower(trimmed_or(dossier, {"os", "name"}, "windows"));
    if (os == "windows" || os == "win") os = "win";
    const std::string arch = to_ascii_lower(trimmed_or(dossier, {"os", "arch"}, "amd64"));

    const std::string canonical = template_version + "|" + to_ascii_upper(hardware_id) + "|" + os + "-" + arch +
                                  "|DriverVer=05/17/2026,1.0.0.0|CatalogFile=vokta_temp_driver.cat";
    return "drv_" + api::signing::sha256_hex(canonical).substr(0, 32);
}

}  // namespace vokta::core::drivers
