#pragma once
// The stored form of the rejected-device list ("rejected-devices.json"): the service's list as it
// was received plus the time it was written, and the index the device snapshot looks phones up
// in, built from its entries.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "common/json/record.hpp"
#include "common/json/value.hpp"
#include "core/api/drivers.hpp"
#include "desktop/usb/devices/rejected_index.hpp"

namespace vokta::rejected_devices {

inline constexpr std::string_view kLogTarget = "vokta_lib::rejected_devices";
inline constexpr std::string_view kFileName = "rejected-devices.json";

using core::api::RejectedDeviceEntryPayload;

struct PersistedRejectedDeviceList {
    std::string fetched_at;
    std::string revision;
    std::string updated_at;
    std::vector<RejectedDeviceEntryPayload> entries;
    friend bool operator==(const PersistedRejectedDeviceList&, const PersistedRejectedDeviceList&) = default;
};

// A USB id written as at most four hexadecimal digits: trimmed, one optional leading "+", no "0x".
std::optional<std::uint16_t> parse_usb_id(std::string_view text);

// The index key and value of one entry, or nothing when its vid or pid is unusable.
std::optional<std::pair<devices::RejectedIndex::Key, devices::RejectedInfo>> entry_from_wire(
    const RejectedDeviceEntryPayload& entry);

// The index of a list: usable entries in order, a later entry replacing an earlier one.
devices::RejectedIndex build_index(std::string revision, const std::vector<RejectedDeviceEntryPayload>& entries);

// Reads the file's text; a repeated member, a missing fetchedAt or revision, or anything that is
// not such an object fails.
json::Result<PersistedRejectedDeviceList> read_persisted(std::string_view text);

// The file's compact text.
std::string persisted_text(const PersistedRejectedDeviceList& list);

}  // namespace vokta::rejected_devices

template <>
struct vokta::json::Record<vokta::rejected_devices::PersistedRejectedDeviceList> {
    using T = vokta::rejected_devices::PersistedRejectedDeviceList;
    static constexpr std::string_view name = "PersistedRejectedDeviceList";
    static constexpr auto fields = std::tuple{
        vokta::json::field("fetchedAt", &T::fetched_at),
        vokta::json::field("revision", &T::revision),
        vokta::json::field("updatedAt", &T::updated_at).with_default(),
        vokta::json::field("entries", &T::entries).with_default(),
    };
};
