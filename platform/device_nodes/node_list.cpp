#include "platform/device_nodes/node_list.hpp"

#include "common/utf8.hpp"

namespace vokta::platform {
namespace {

std::u16string utf16(const std::string& utf8) {
    std::u16string out;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const common::Utf8Char c = common::decode_utf8_char(utf8, pos);
        pos += c.length;
        if (c.code_point >= 0x10000) {
            const char32_t v = c.code_point - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c.code_point));
        }
    }
    return out;
}

void append_units(std::vector<std::uint8_t>& out, const std::u16string& units) {
    for (const char16_t unit : units) {
        out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        out.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    out.push_back(0);
    out.push_back(0);
}

}  // namespace

std::vector<std::uint8_t> stored_string(const std::string& utf8) {
    std::vector<std::uint8_t> out;
    append_units(out, utf16(utf8));
    return out;
}

std::vector<std::uint8_t> stored_multi_string(const std::vector<std::string>& utf8) {
    std::vector<std::uint8_t> out;
    for (const std::string& text : utf8) append_units(out, utf16(text));
    out.push_back(0);
    out.push_back(0);
    return out;
}

std::expected<DeviceNode, std::uint32_t> NodeList::node(std::uint32_t index) const {
    if (index >= nodes_.size()) return std::unexpected(error_no_more_items);
    if (const auto error = nodes_[index].enum_error) return std::unexpected(*error);
    return DeviceNode{index};
}

std::optional<std::vector<std::uint8_t>> NodeList::registry_property(DeviceNode node,
                                                                      RegistryProperty property) const {
    if (node.index >= nodes_.size()) return std::nullopt;
    const ListedNode& listed = nodes_[node.index];
    if (property == RegistryProperty::Service && listed.service_change &&
        scan_number_ >= listed.service_change->from_scan) {
        if (!listed.service_change->service) return std::nullopt;
        return stored_string(*listed.service_change->service);
    }
    const auto found = listed.registry.find(property);
    if (found == listed.registry.end() || found->second.empty()) return std::nullopt;
    return found->second;
}

std::optional<std::vector<std::uint8_t>> NodeList::device_property(DeviceNode node, DeviceProperty property) const {
    if (node.index >= nodes_.size()) return std::nullopt;
    const auto& device = nodes_[node.index].device;
    const auto found = device.find(property);
    if (found == device.end() || found->second.empty()) return std::nullopt;
    return found->second;
}

std::optional<std::u16string> NodeList::instance_id(DeviceNode node, std::size_t buffer_units) const {
    if (node.index >= nodes_.size() || !nodes_[node.index].instance_id) return std::nullopt;
    std::u16string units = utf16(*nodes_[node.index].instance_id);
    if (units.size() + 1 > buffer_units) return std::nullopt;
    return units;
}

}  // namespace vokta::platform
