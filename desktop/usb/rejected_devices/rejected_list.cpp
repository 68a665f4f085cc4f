#include "desktop/usb/rejected_devices/rejected_list.hpp"

#include <map>

#include "common/json/decode.hpp"
#include "common/text.hpp"

namespace vokta::rejected_devices {

std::optional<std::uint16_t> parse_usb_id(std::string_view text) {
    text = common::trim(text);
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : text) {
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        value = value * 16 + digit;
        if (value > 0xFFFF) return std::nullopt;  // leading zeros never get here
    }
    return static_cast<std::uint16_t>(value);
}

std::optional<std::pair<devices::RejectedIndex::Key, devices::RejectedInfo>> entry_from_wire(
    const RejectedDeviceEntryPayload& entry) {
    const auto vid = parse_usb_id(entry.vid);
    const auto pid = parse_usb_id(entry.pid);
    if (!vid || !pid) return std::nullopt;
    std::optional<std::string> label;
    if (entry.label) {
        const std::string_view trimmed = common::trim(*entry.label);
        if (!trimmed.empty()) label = std::string(trimmed);
    }
    return std::pair{devices::RejectedIndex::Key{*vid, *pid}, devices::RejectedInfo{entry.reason, std::move(label)}};
}

devices::RejectedIndex build_index(std::string revision, const std::vector<RejectedDeviceEntryPayload>& entries) {
    std::map<devices::RejectedIndex::Key, devices::RejectedInfo> map;
    for (const auto& entry : entries) {
        if (auto usable = entry_from_wire(entry)) map.insert_or_assign(usable->first, std::move(usable->second));
    }
    return devices::RejectedIndex(std::move(map), std::move(revision));
}

json::Result<PersistedRejectedDeviceList> read_persisted(std::string_view text) {
    return json::decode_text<PersistedRejectedDeviceList>(text);
}

std::string persisted_text(const PersistedRejectedDeviceList& list) { return json::encode_text(list); }

}  // namespace vokta::rejected_devices
