#include "desktop/usb/bridge_board/serial_ports.hpp"

#include <array>

#include <fmt/format.h>

#include "common/log/log.hpp"
#include "desktop/usb/hid_transport/hid_transport.hpp"

namespace vokta::bridge_board {

namespace {

constexpr std::uint16_t wch_vid = 0x1A86;
constexpr std::uint16_t ftdi_vid = 0x0403;
constexpr std::uint16_t silabs_vid = 0x10C4;
constexpr std::uint16_t espressif_vid = 0x303A;

struct ChipRow {
    std::uint16_t vid;
    std::optional<std::uint16_t> pid;  // none: any product of the vendor
    std::string_view chip;
};

// A vendor's named products come before its catch-all row.
constexpr std::array<ChipRow, 14> chip_table{{
    {wch_vid, 0x7523, "CH340"},
    {wch_vid, 0x7522, "CH340K"},
    {wch_vid, 0x5523, "CH341"},
    {wch_vid, 0x55D3, "CH343"},
    {wch_vid, 0x55D4, "CH9102"},
    {wch_vid, std::nullopt, "WCH (other)"},
    {ftdi_vid, 0x6001, "FT232R"},
    {ftdi_vid, 0x6010, "FT2232"},
    {ftdi_vid, 0x6015, "FT231X"},
    {ftdi_vid, std::nullopt, "FTDI (other)"},
    {silabs_vid, 0xEA60, "CP2102"},
    {silabs_vid, 0xEA70, "CP2105"},
    {silabs_vid, std::nullopt, "SiLabs (other)"},
    {espressif_vid, std::nullopt, "ESP32 native USB"},
}};

std::string hex4(std::uint16_t value) { return fmt::format("{:04x}", value); }

}  // namespace

std::string_view or_dash(const std::optional<std::string>& text) { return text ? std::string_view(*text) : "-"; }

SerialPortEnumerator system_serial_ports() {
    return [] { return platform::list_serial_ports(); };
}

std::string_view chip_kind(std::uint16_t vid, std::uint16_t pid) {
    for (const auto& row : chip_table) {
        if (row.vid == vid && (!row.pid || *row.pid == pid)) {
            return row.chip;
        }
    }
    return "unknown";
}

bool is_recognized_adapter(std::uint16_t vid) { return vid == wch_vid || vid == ftdi_vid || vid == silabs_vid; }

std::vector<SerialPortDetail> port_detail_rows(const std::vector<platform::SerialPortListing>& ports) {
    std::vector<SerialPortDetail> rows;
    rows.reserve(ports.size());
    for (const auto& listing : ports) {
        SerialPortDetail row;
        row.port = listing.name;
        if (listing.usb) {
            const auto& usb = *listing.usb;
            row.vid = usb.vid;
            row.pid = usb.pid;
            row.product = usb.product;
            row.manufacturer = usb.manufacturer;
            row.chip = std::string(chip_kind(usb.vid, usb.pid));
            row.recognized = is_recognized_adapter(usb.vid);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<std::string> serial_port_names(const SerialPortEnumerator& enumerate) {
    auto ports = enumerate();
    if (!ports) {
        VOKTA_LOG_WARN(hid_transport::log_target, "serialport enumeration failed: " + ports.error().text);
        return {};
    }
    std::vector<std::string> names;
    names.reserve(ports->size());
    for (auto& listing : *ports) {
        names.push_back(std::move(listing.name));
    }
    return names;
}

std::vector<SerialPortDetail> list_serial_port_details(const SerialPortEnumerator& enumerate) {
    const auto ports = enumerate();
    if (!ports) {
        VOKTA_LOG_WARN(hid_transport::log_target, "serialport detail enumeration failed: " + ports.error().text);
        return {};
    }
    return port_detail_rows(*ports);
}

void log_serial_ports(std::string_view context, const SerialPortEnumerator& enumerate) {
    const auto ports = enumerate();
    if (!ports) {
        VOKTA_LOG_WARN(hid_transport::log_target, "serialport enumeration failed: " + ports.error().text,
                       {"context", context});
        return;
    }
    if (ports->empty()) {
        VOKTA_LOG_INFO(hid_transport::log_target, "serial ports: none present", {"context", context});
        return;
    }
    for (const auto& listing : *ports) {
        if (!listing.usb) {
            VOKTA_LOG_INFO(hid_transport::log_target, "serial port (not USB)", {"context", context},
                           {"port", listing.name}, {"kind", platform::serial_port_kind_name(listing.kind)});
            continue;
        }
        const auto& usb = *listing.usb;
        VOKTA_LOG_INFO(hid_transport::log_target, "serial port", {"context", context}, {"port", listing.name},
                       {"vid", hex4(usb.vid)}, {"pid", hex4(usb.pid)}, {"chip", chip_kind(usb.vid, usb.pid)},
                       {"manufacturer", or_dash(usb.manufacturer)}, {"product", or_dash(usb.product)},
                       {"serial_number", or_dash(usb.serial_number)}, {"recognized", is_recognized_adapter(usb.vid)});
    }
}

}  // namespace vokta::bridge_board
