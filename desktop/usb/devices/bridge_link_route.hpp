#pragma once
// The device watcher's way to the bridge: the application's bridge link registry and the
// machine's serial ports. The watcher opens the one USB-serial adapter as the bridge's port and
// pings it; when no bridge answers, the port is let go again and not opened again while that
// device stays plugged in, so an unrelated USB-serial device is neither held nor reset every
// cycle.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/bridge/serial_link/serial_link.hpp"
#include "desktop/usb/bridge_board/serial_ports.hpp"
#include "desktop/usb/devices/device_watcher.hpp"

namespace vokta::devices {

struct BridgeLinkRouteParts {
    std::shared_ptr<serial_link::BridgeLinkRegistry> registry;
    bridge_board::SerialPortEnumerator ports = bridge_board::system_serial_ports();
    // True while a firmware flash runs; none: never.
    std::function<bool()> flashing;
    // One step of the ESP32 data route toward the wanted port; none: there is no route to step.
    std::function<void(const std::optional<std::string>&)> route_step;
    // How long the watcher waits for its PING to be written, and then for the handshake.
    std::chrono::milliseconds ping_write_wait{2000};
    std::chrono::milliseconds handshake_wait{2000};
};

// Called by the watcher's thread alone.
class BridgeLinkRoute final : public BridgeRoute {
public:
    explicit BridgeLinkRoute(BridgeLinkRouteParts parts);

    bool flashing() override;
    std::optional<std::string> active_link_port() override;
    std::vector<SerialPortInfo> list_ports() override;
    std::expected<PortTrial, std::string> open_and_ping(const std::string& port) override;
    void step(const std::optional<std::string>& wanted_port) override;

private:
    struct UsbIdentity {
        std::uint16_t vid = 0;
        std::uint16_t pid = 0;
        std::optional<std::string> serial_number;
        friend bool operator==(const UsbIdentity&, const UsbIdentity&) = default;
    };

    BridgeLinkRouteParts parts_;
    // The USB devices behind the ports of the last listing, and those of them no bridge
    // answered on.
    std::map<std::string, UsbIdentity, std::less<>> listed_;
    std::map<std::string, UsbIdentity, std::less<>> declined_;
};

}  // namespace vokta::devices
