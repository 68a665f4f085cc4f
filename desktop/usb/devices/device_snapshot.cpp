#include "desktop/usb/devices/device_snapshot.hpp"

#include <algorithm>

#include "common/log/log.hpp"
#include "common/text.hpp"
#include "desktop/usb/devices/display_name.hpp"
#include "desktop/usb/devices/log_target.hpp"
#include "pal/usb_error.hpp"

namespace vokta::devices {
namespace {

bool ascii_iequals(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

PhoneEntry phone_entry(const vokta_pal::UsbDeviceInfo& device, PhoneState state) {
    PhoneEntry phone{device.platform_id,
                     device.vid,
                     device.pid,
                     device_display_name(device),
                     device.manufacturer,
                     device.product,
                     device.serial,
                     state,
                     {},
                     std::nullopt,
                     std::nullopt};
    for (const auto& interface : device.interfaces) {
        phone.interfaces.push_back({interface.interface_number, interface.interface_class, interface.subclass,
                                    interface.protocol, interface.hardware_id, interface.current_driver,
                                    recommend_interface(interface.interface_class)});
    }
    for (const auto wanted : {InterfaceRecommendation::Recommended, InterfaceRecommendation::Optional}) {
        const auto found = std::ranges::find(phone.interfaces, wanted, &InterfaceView::recommendation);
        if (found != phone.interfaces.end()) {
            phone.recommended_interface = found->interface_number;
            break;
        }
    }
    return phone;
}

OtherDeviceEntry other_entry(const vokta_pal::UsbDeviceInfo& device) {
    OtherDeviceEntry other{device.platform_id,       device.vid, device.pid, device_display_name(device), std::nullopt,
                           device.interfaces.size(), {}};
    if (device.manufacturer && !common::trim(*device.manufacturer).empty()) other.manufacturer = device.manufacturer;
    for (const auto& interface : device.interfaces) {
        if (std::ranges::find(other.interface_classes, interface.interface_class) == other.interface_classes.end()) {
            other.interface_classes.push_back(interface.interface_class);
        }
    }
    return other;
}

bool is_ch340(const BridgeEntry& bridge) { return bridge.role == BridgeRole::SerialUart && bridge.vid == kWchVendorId; }

void check_serial_drivers(std::vector<BridgeEntry>& bridges, const Ch340Check& ch340) {
    if (std::ranges::none_of(bridges, is_ch340)) return;
    const Ch340Status status = ch340 ? ch340() : Ch340Status::Unsupported;
    if (status == Ch340Status::Unsupported) return;
    for (auto& bridge : bridges) {
        if (is_ch340(bridge)) bridge.serial_driver_ok = status == Ch340Status::Ok;
    }
}

bool bound_to_winusb(const PhoneEntry& phone) {
    return std::ranges::any_of(phone.interfaces, [](const InterfaceView& view) {
        return view.current_driver && ascii_iequals(*view.current_driver, "winusb");
    });
}

const PhoneEntry* first_phone(const std::vector<PhoneEntry>& phones, bool ready, bool unmarked) {
    const auto found = std::ranges::find_if(phones, [&](const PhoneEntry& phone) {
        return (!ready || phone.state == PhoneState::Ready) && (!unmarked || !phone.rejected);
    });
    return found == phones.end() ? nullptr : &*found;
}

}  // namespace

bool is_usb_serial_adapter(std::uint16_t vid) noexcept {
    return vid == kFtdiVendorId || vid == kSiliconLabsVendorId || vid == kWchVendorId;
}

InterfaceRecommendation recommend_interface(std::uint8_t interface_class) noexcept {
    switch (interface_class) {
        case 0x02:
        case 0x0A: return InterfaceRecommendation::Locked;
        case 0x06: return InterfaceRecommendation::Recommended;
        case 0xFF: return InterfaceRecommendation::Optional;
        default: return InterfaceRecommendation::Unknown;
    }
}

DeviceSnapshot snapshot(const SnapshotSources& sources) {
    auto listing = sources.backend.enumerate_with_gaps();
    if (!listing) {
        VOKTA_LOG_WARN(kLogTarget, "device enumeration failed: " + vokta_pal::display_text(listing.error()));
        return snapshot_of({}, sources);
    }
    DeviceSnapshot out = snapshot_of(listing->devices, sources);
    out.usb_access = vokta_pal::access_gaps(listing->gaps);
    return out;
}

DeviceSnapshot snapshot_of(const std::vector<vokta_pal::UsbDeviceInfo>& devices, const SnapshotSources& sources) {
    DeviceSnapshot out;
    for (const auto& device : devices) {
        switch (device.capability) {
            case vokta_pal::UsbCapability::AndroidCandidate:
                out.phones.push_back(phone_entry(device, PhoneState::Unactivated));
                break;
            case vokta_pal::UsbCapability::AoaAccessory:
                out.phones.push_back(phone_entry(device, PhoneState::Ready));
                break;
            case vokta_pal::UsbCapability::Esp32Bridge: {
                const BridgeRole role = is_usb_serial_adapter(device.vid) ? BridgeRole::SerialUart
                                                                          : BridgeRole::NativeUsb;
                out.bridges.push_back(
                    {device.platform_id, device.vid, device.pid, device_display_name(device), role, true});
                break;
            }
            case vokta_pal::UsbCapability::Other: out.others.push_back(other_entry(device)); break;
        }
    }

    const PhoneEntry* first_ready = first_phone(out.phones, true, false);
    const bool any_ready = first_ready != nullptr;
    if (out.phones.empty()) {
        out.state = SnapshotState::Disconnected;
    } else if (sources.running) {
        out.state = SnapshotState::Running;
    } else {
        out.state = any_ready ? SnapshotState::Ready : SnapshotState::Unactivated;
    }

    // The phone the session works with, chosen before ordering and marking; a running session
    // keeps its phone usable even when its model is on the rejected list.
    std::optional<std::string> first_choice;
    if (const PhoneEntry* chosen = any_ready ? first_ready : first_phone(out.phones, false, false)) {
        first_choice = chosen->platform_id;
    }
    std::ranges::stable_partition(out.phones, [](const PhoneEntry& phone) { return phone.state == PhoneState::Ready; });

    check_serial_drivers(out.bridges, sources.ch340);

    for (auto& phone : out.phones) {
        if (phone.state != PhoneState::Unactivated || bound_to_winusb(phone) || sources.rejected == nullptr) continue;
        if (auto hit = sources.rejected->lookup(phone.vid, phone.pid)) {
            phone.rejected = RejectedMark{std::move(hit->reason), std::move(hit->label)};
        }
    }
    if (out.state == SnapshotState::Running && first_choice) {
        for (auto& phone : out.phones) {
            if (phone.platform_id == *first_choice) phone.rejected.reset();
        }
    }

    const PhoneEntry* primary = first_phone(out.phones, true, true);
    if (primary == nullptr) primary = first_phone(out.phones, false, true);
    if (primary == nullptr && !out.phones.empty()) primary = &out.phones.front();
    if (primary != nullptr) out.primary_platform_id = primary->platform_id;

    out.device_count = devices.size();
    out.phone_count = out.phones.size();
    return out;
}

}  // namespace vokta::devices
