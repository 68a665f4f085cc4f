#include "platform/device_nodes/node_list.hpp"

#include <algorithm>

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

template <class Key>
std::optional<std::span<const std::uint8_t>> lend(const std::map<Key, std::vector<std::uint8_t>>& properties, Key key) {
    const auto found = properties.find(key);
    if (found == properties.end() || found->second.empty()) return std::nullopt;
    return std::span<const std::uint8_t>(found->second);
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

NodeList::NodeList(std::vector<ListedNode> nodes, std::uint32_t scan_number) : nodes_(std::move(nodes)) {
    wide_ids_.reserve(nodes_.size());
    for (ListedNode& listed : nodes_) {
        wide_ids_.push_back(listed.instance_id ? std::optional(utf16(*listed.instance_id)) : std::nullopt);
        if (!listed.service_change || scan_number < listed.service_change->from_scan) continue;
        if (listed.service_change->service) {
            listed.registry[RegistryProperty::Service] = stored_string(*listed.service_change->service);
        } else {
            listed.registry.erase(RegistryProperty::Service);
        }
    }
}

std::expected<DeviceNode, std::uint32_t> NodeList::node(std::uint32_t index) const {
    if (index >= nodes_.size()) return std::unexpected(error_no_more_items);
    if (const auto error = nodes_[index].enum_error) return std::unexpected(*error);
    return DeviceNode{index};
}

std::optional<std::span<const std::uint8_t>> NodeList::registry_property(DeviceNode node,
                                                                         RegistryProperty property) const {
    if (node.index >= nodes_.size()) return std::nullopt;
    return lend(nodes_[node.index].registry, property);
}

std::optional<std::span<const std::uint8_t>> NodeList::device_property(DeviceNode node, DeviceProperty property) const {
    if (node.index >= nodes_.size()) return std::nullopt;
    return lend(nodes_[node.index].device, property);
}

std::optional<std::size_t> NodeList::instance_id(DeviceNode node, std::span<char16_t> buffer) const {
    if (node.index >= wide_ids_.size() || !wide_ids_[node.index]) return std::nullopt;
    const std::u16string& units = *wide_ids_[node.index];
    if (units.size() + 1 > buffer.size()) return std::nullopt;
    std::ranges::copy(units, buffer.begin());
    buffer[units.size()] = 0;
    return units.size();
}

}  // namespace vokta::platform
