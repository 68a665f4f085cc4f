#pragma once
// The string descriptors of listed devices, kept per plugged-in device so a listing repeated
// every few seconds does not open every device again. A device read with a gap (not opened, a
// string that did not arrive) is read again by the next listing.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vokta_pal {

struct DeviceStrings {
    std::optional<std::string> manufacturer;
    std::optional<std::string> product;
    std::optional<std::string> serial;
    int open_code = 0;      // the backend's code when the device could not be opened
    bool complete = false;  // opened, and every string the device names was read

    friend bool operator==(const DeviceStrings&, const DeviceStrings&) = default;
};

// One plugged-in device: a re-plugged device gets a new address, another device at the same
// place differs in its ids.
struct PluggedDevice {
    std::uint8_t bus = 0;
    std::uint8_t address = 0;
    std::vector<std::uint8_t> ports;
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;

    friend auto operator<=>(const PluggedDevice&, const PluggedDevice&) = default;
};

class DeviceStringCache {
public:
    // The kept strings of the device, else what `read` returns (kept when complete). `read` runs
    // without the cache's lock held.
    DeviceStrings strings(const PluggedDevice& device, const std::function<DeviceStrings()>& read);

    // Forgets every device not in this listing.
    void keep_only(std::span<const PluggedDevice> listed);

private:
    std::mutex mutex_;  // guards kept_; a leaf lock
    std::map<PluggedDevice, DeviceStrings> kept_;
};

}  // namespace vokta_pal
