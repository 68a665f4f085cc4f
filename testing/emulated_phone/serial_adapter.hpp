#pragma once
// A USB-serial adapter on the emulated bus (a CH340 unless told otherwise) whose UART is a
// pseudo-terminal the test owns: the adapter's USB device and interface, the ttyUSB terminal
// below them in sysfs as the kernel's serial driver makes it, and /dev/ttyUSBn leading to the
// pseudo-terminal. The program under test lists and opens it as it would a real adapter.
#include <cstdint>
#include <memory>
#include <string>

namespace vokta::testing::emulated_phone {

struct SerialAdapterSpec {
    std::string pty_path;  // /dev/pts/N, the far side's port
    std::uint16_t vid = 0x1A86;
    std::uint16_t pid = 0x7523;
    std::uint16_t bcd_device = 0x0264;
    std::string manufacturer{};
    std::string product = "USB Serial";
};

class SerialAdapter {
public:
    static std::unique_ptr<SerialAdapter> plug_in(SerialAdapterSpec spec);
    ~SerialAdapter();  // pulls it out
    SerialAdapter(const SerialAdapter&) = delete;
    SerialAdapter& operator=(const SerialAdapter&) = delete;

    // "/dev/ttyUSB0", the name the program lists and opens.
    const std::string& port_name() const { return port_name_; }
    // "bus-001/addr-NNN/port-P" of its USB device.
    const std::string& platform_id() const { return platform_id_; }

private:
    SerialAdapter(std::string syspath, std::string port_name, std::string node_link, std::string platform_id)
        : syspath_(std::move(syspath)),
          port_name_(std::move(port_name)),
          node_link_(std::move(node_link)),
          platform_id_(std::move(platform_id)) {}
    std::string syspath_;
    std::string port_name_;
    std::string node_link_;
    std::string platform_id_;
};

}  // namespace vokta::testing::emulated_phone
