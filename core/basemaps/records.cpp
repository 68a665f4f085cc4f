#include "core/basemaps/records.hpp"

#include <array>
#include <utility>

namespace vokta::core::basemaps {
namespace {

constexpr std::array<std::pair<BaseMapSource, std::string_view>, 6> kLabels{{
    {BaseMapSource::inbox, "inbox"},
    {BaseMapSource::mobile_app, "mobile_app"},
    {BaseMapSource::mobile_qr, "mobile_qr"},
    {BaseMapSource::desktop_drag, "desktop_drag"},
    {BaseMapSource::desktop_file, "desktop_file"},
    {BaseMapSource::guide_generated, "guide_generated"},
}};

}  // namespace

std::string_view label(BaseMapSource source) {
    for (const auto& [value, text] : kLabels) {
        if (value == source) {
            return text;
        }
    }
    return "desktop_file";
}

BaseMapSource read_source(std::string_view text) {
    for (const auto& [value, name] : kLabels) {
        if (name == text) {
            return value;
        }
    }
    return BaseMapSource::desktop_file;
}

}  // namespace vokta::core::basemaps
