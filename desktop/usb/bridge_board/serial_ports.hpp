#pragma once
// The machine's serial ports as the web app and the logs see them: the plain names, the detail
// rows that name the USB-to-serial chip behind each USB port and say whether it is one of the
// chip families bridge boards are built with, and the census written to the log when a bridge
// does not answer or a flash begins.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/json/record.hpp"
#include "platform/error.hpp"
#include "platform/serial_port_list.hpp"

namespace vokta::bridge_board {

// Where the ports come from: the machine's own list, or a test's sysfs tree.
using SerialPortEnumerator = std::function<platform::Result<std::vector<platform::SerialPortListing>>()>;
SerialPortEnumerator system_serial_ports();

// The chip behind a USB serial port, by its vendor and product id.
std::string_view chip_kind(std::uint16_t vid, std::uint16_t pid);
// The three makers of USB-serial chips that bridge boards use (WCH, FTDI, Silicon Labs); an
// ESP32's own USB port is not one of them.
bool is_recognized_adapter(std::uint16_t vid);

struct SerialPortDetail {
    std::string port;
    std::optional<std::uint16_t> vid;
    std::optional<std::uint16_t> pid;
    std::optional<std::string> product;
    std::optional<std::string> manufacturer;
    std::optional<std::string> chip;
    bool recognized = false;
    friend bool operator==(const SerialPortDetail&, const SerialPortDetail&) = default;
};

// One row per port, in the listing's order; a port not on USB has nothing but its name.
std::vector<SerialPortDetail> port_detail_rows(const std::vector<platform::SerialPortListing>& ports);

// Both answer an empty list after a warning when the enumeration fails.
std::vector<std::string> serial_port_names(const SerialPortEnumerator& enumerate = system_serial_ports());
std::vector<SerialPortDetail> list_serial_port_details(const SerialPortEnumerator& enumerate = system_serial_ports());

// A text as log fields show it: "-" when there is none.
std::string_view or_dash(const std::optional<std::string>& text);

// Writes one log line per port (or one saying there are none) under `context`, the occasion.
void log_serial_ports(std::string_view context, const SerialPortEnumerator& enumerate = system_serial_ports());

}  // namespace vokta::bridge_board

template <>
struct vokta::json::Record<vokta::bridge_board::SerialPortDetail> {
    using T = vokta::bridge_board::SerialPortDetail;
    static constexpr std::string_view name = "SerialPortDetail";
    static constexpr auto fields = std::tuple{field("port", &T::port),
                                              field("vid", &T::vid),
                                              field("pid", &T::pid),
                                              field("product", &T::product),
                                              field("manufacturer", &T::manufacturer),
                                              field("chip", &T::chip),
                                              field("recognized", &T::recognized)};
};
