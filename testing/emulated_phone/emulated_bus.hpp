#pragma once
// The process-wide emulated USB bus: one umockdev test bed that every device of the tests is
// plugged into (the program under test is handed its folder), and what the bus hands out.
#include <optional>

#include <umockdev.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "testing/emulated_phone/task_thread.hpp"

namespace vokta::testing::emulated_phone {

inline constexpr std::uint8_t kBus = 1;

// Lock order: the bus mutex before a phone's mutex, and no test bed call while a phone's mutex
// is held (the device handlers take it on umockdev's worker thread, which test bed calls may
// wait for).
struct Bus {
    Bus() : testbed(umockdev_testbed_new()) {}
    ~Bus() {
        tasks.stop();
        g_object_unref(testbed);
    }
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    std::mutex mutex;
    UMockdevTestbed* testbed;
    std::uint8_t next_port = 2;
    int next_address = 10;
    TaskThread tasks{"vokta-phone-bus"};
};

Bus& bus();

// What a USB device on the bus shows in sysfs and udev.
struct UsbDeviceRecord {
    std::string syspath;  // "/sys/devices/..."
    int address = 0;
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    std::uint16_t bcd_device = 0;
    std::string manufacturer;
    std::string product;
    std::optional<std::string> serial;
    std::vector<std::uint8_t> descriptors;
};

// The device's umockdev record, its node /dev/bus/usb/001/<address> included.
std::string usb_device_record(const UsbDeviceRecord& device);

// A umockdev text attribute's value.
inline std::string escape_text(const std::string& text) { return text + "\\n"; }

}  // namespace vokta::testing::emulated_phone
