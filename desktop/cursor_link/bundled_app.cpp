#include "desktop/cursor_link/bundled_app.hpp"

#include <nlohmann/json.hpp>

#include "common/json/value.hpp"
#include "common/text.hpp"
#include "platform/atomic_file.hpp"
#include "platform/installed_file.hpp"

namespace vokta::cursor_link {

std::string bundled_app_version_of(std::string_view document) {
    const auto parsed = json::parse(document);
    if (!parsed || !parsed->is_object()) {
        return std::string(kUnknownAppVersion);
    }
    const auto member = parsed->find("versionName");
    if (member == parsed->end() || !member->is_string()) {
        return std::string(kUnknownAppVersion);
    }
    const std::string_view name = common::trim(member->get_ref<const std::string&>());
    return name.empty() ? std::string(kUnknownAppVersion) : std::string(name);
}

std::string read_bundled_app_version(const std::optional<std::filesystem::path>& file) {
    if (!file) {
        return std::string(kUnknownAppVersion);
    }
    const auto text = platform::read_file(*file);
    return text ? bundled_app_version_of(*text) : std::string(kUnknownAppVersion);
}

std::string installed_bundled_app_version() {
    return read_bundled_app_version(
        platform::find_installed_file(std::nullopt, kBundledAppFile, platform::names_regular_file));
}

}  // namespace vokta::cursor_link
