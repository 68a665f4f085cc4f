#include "desktop/usb/bridge_board/bridge_probe.hpp"

#include <algorithm>
#include <utility>

#include "common/log/log.hpp"
#include "desktop/bridge/app_link/link_commands.hpp"
#include "desktop/bridge/serial_link/link_ops.hpp"
#include "desktop/usb/hid_transport/hid_transport.hpp"

namespace vokta::bridge_board {

namespace {

using serial_link::BaudProbe;

constexpr std::string_view verdict_not_open =
    "baud scan verdict: the port would not open at any baud \u2014 it is gone or held by another process";
constexpr std::string_view verdict_other_baud = "baud scan verdict: board talks at a different baud than configured";
constexpr std::string_view verdict_configured_baud =
    "baud scan verdict: board answers at the configured baud but the probe still failed";
constexpr std::string_view verdict_foreign_text =
    "baud scan verdict: the board talks cleanly at this baud but none of it is Vokta firmware \u2014 it is not "
    "running our image (ROM/bootloader output, typically a bootloop). Read the sample lines above for the reason.";
constexpr std::string_view verdict_noise =
    "baud scan verdict: bytes arrive but decode as noise at every baud \u2014 suspect the USB-UART chip or its clock";
constexpr std::string_view verdict_silent =
    "baud scan verdict: silent at every baud \u2014 board is not running (held in reset, parked in the ROM download "
    "stub, or bootlooping)";

std::string_view profile_word(const std::optional<bridge_board::BridgeProfile>& profile) {
    if (!profile) {
        return "-";
    }
    return *profile == bridge_board::BridgeProfile::ios ? "ios" : "android";
}

bool port_opened(const BaudProbe& probe) { return probe.opened; }

std::string joined_sample(const std::vector<std::string>& sample) {
    std::string out;
    for (const auto& line : sample) {
        if (!out.empty()) {
            out += " | ";
        }
        out += line;
    }
    return out;
}

bridge_board::BridgeProbeStatus identified(serial_link::SerialLink& link, const serial_link::BridgePeerStatus& peer) {
    auto status = probe_status_of(peer);
    const auto received = serial_link::raw_receive_preview(link);
    const bool applink_capable = app_link::applink_supported(peer.fw_proto);
    std::optional<std::string> manufacturer;
    std::optional<std::string> product;
    if (peer.name) {
        manufacturer = peer.name->manufacturer;
        product = peer.name->product;
    }
    VOKTA_LOG_INFO(hid_transport::log_target, "bridge identified", {"port", link.port}, {"board_id", or_dash(peer.mac)},
                   {"usb_manufacturer", or_dash(manufacturer)}, {"usb_product", or_dash(product)},
                   {"fw_version", or_dash(peer.version)},
                   {"fw_proto", peer.fw_proto ? std::to_string(*peer.fw_proto) : std::string("-")},
                   {"profile", profile_word(status.profile)},
                   {"hid_ready", peer.hid_connected == serial_link::HidConnected::yes},
                   {"applink_capable", applink_capable}, {"rx_bytes", received.bytes_received},
                   {"rx_lines", received.lines_received});
    // Armed in the iOS profile too: the phone app's link rides on it whatever the HID layout.
    if (applink_capable && !link.state->applink_armed.load(std::memory_order_acquire)) {
        (void)serial_link::arm_applink(link, probe_applink_wait);
    }
    return status;
}

void log_scan(std::string_view port, const std::vector<BaudProbe>& probes) {
    for (const auto& probe : probes) {
        if (!port_opened(probe)) {
            VOKTA_LOG_WARN(hid_transport::log_target, "baud scan: port would not open: " + *probe.error, {"port", port},
                           {"baud", probe.baud});
            continue;
        }
        VOKTA_LOG_INFO(hid_transport::log_target, "baud scan", {"port", port}, {"baud", probe.baud},
                       {"bytes", probe.bytes}, {"lines", probe.lines}, {"firmware_lines", probe.firmware_lines},
                       {"head_hex", probe.head_hex}, {"head_ascii", probe.head_ascii},
                       {"sample", joined_sample(probe.sample)});
    }
    const auto verdict = baud_scan_verdict(probes);
    if (verdict.board_baud && verdict.configured_baud) {
        VOKTA_LOG_WARN(hid_transport::log_target, verdict.text, {"port", port}, {"board_baud", *verdict.board_baud},
                       {"configured_baud", *verdict.configured_baud});
    } else if (verdict.board_baud) {
        VOKTA_LOG_WARN(hid_transport::log_target, verdict.text, {"port", port}, {"board_baud", *verdict.board_baud});
    } else {
        VOKTA_LOG_WARN(hid_transport::log_target, verdict.text, {"port", port});
    }
}

// The port to itself for the scan, then back to the link. A port somebody else claimed (a
// flash) is left alone.
void scan_unclaimed_port(serial_link::BridgeLinkRegistry& registry, serial_link::SerialLink& link) {
    if (const auto holder = serial_link::claim_port(registry, link.port, serial_link::port_busy_diagnostic)) {
        VOKTA_LOG_INFO(hid_transport::log_target, "baud scan skipped, the port is claimed", {"port", link.port},
                       {"holder", *holder});
        return;
    }
    serial_link::release_for_baud_scan(link);
    log_scan(link.port, serial_link::baud_scan(link.environment, link.port));
    if (auto resumed = serial_link::resume(link); !resumed) {
        VOKTA_LOG_WARN(hid_transport::log_target, "baud scan: port not restored: " + resumed.error(),
                       {"port", link.port});
    }
    serial_link::release_claim(registry);
}

bridge_board::BridgeProbeStatus unanswered(serial_link::BridgeLinkRegistry& registry, serial_link::SerialLink& link,
                                           std::chrono::seconds handshake_wait, const SerialPortEnumerator& ports) {
    const auto received = serial_link::raw_receive_preview(link);
    log_serial_ports("probe_no_handshake", ports);
    VOKTA_LOG_WARN(hid_transport::log_target, "bridge probe: no handshake", {"port", link.port},
                   {"baud", serial_link::link_baud}, {"timeout_ms", std::chrono::milliseconds(handshake_wait).count()},
                   {"rx_bytes", received.bytes_received}, {"rx_lines", received.lines_received},
                   {"rx_head_hex", received.hex}, {"rx_head_ascii", received.ascii});
    scan_unclaimed_port(registry, link);
    return bridge_board::BridgeProbeStatus{};
}

}  // namespace

bridge_board::BridgeProbeStatus probe_status_of(const serial_link::BridgePeerStatus& peer) {
    bridge_board::BridgeProbeStatus status;
    status.fw_proto = peer.fw_proto;
    status.board_id = peer.mac;
    if (peer.name) {
        status.fw_name = bridge_board::BridgeUsbName{peer.name->manufacturer, peer.name->product};
    }
    status.fw_version = peer.version;
    switch (peer.ios_profile) {
        case serial_link::IosProfile::android: status.profile = bridge_board::BridgeProfile::android; break;
        case serial_link::IosProfile::ios: status.profile = bridge_board::BridgeProfile::ios; break;
        case serial_link::IosProfile::not_reported: break;
    }
    if (!peer.fw_proto) {
        return status;
    }
    const auto proto = *peer.fw_proto;
    status.desktop_outdated = proto > bridge_board::expected_bridge_proto;
    status.supports_app_link = app_link::applink_supported(proto) && status.profile != bridge_board::BridgeProfile::ios;
    if (proto == 0) {
        status.status = bridge_board::BridgeStatus::proto_mismatch;
    } else if (peer.hid_connected == serial_link::HidConnected::yes) {
        status.status = bridge_board::BridgeStatus::ready;
    } else {
        status.status = bridge_board::BridgeStatus::hid_not_ready;
    }
    return status;
}

ScanVerdict baud_scan_verdict(std::span<const BaudProbe> probes) {
    if (std::ranges::none_of(probes, port_opened)) {
        return {verdict_not_open, std::nullopt, std::nullopt};
    }
    const auto firmware = std::ranges::find_if(probes, [](const BaudProbe& probe) { return probe.firmware_lines > 0; });
    if (firmware != probes.end()) {
        if (firmware->baud == serial_link::link_baud) {
            return {verdict_configured_baud, std::nullopt, std::nullopt};
        }
        return {verdict_other_baud, firmware->baud, serial_link::link_baud};
    }
    const auto text = std::ranges::find_if(probes, [](const BaudProbe& probe) { return probe.lines > 0; });
    if (text != probes.end()) {
        return {verdict_foreign_text, text->baud, std::nullopt};
    }
    if (std::ranges::any_of(probes, [](const BaudProbe& probe) { return probe.bytes > 0; })) {
        return {verdict_noise, std::nullopt, std::nullopt};
    }
    return {verdict_silent, std::nullopt, std::nullopt};
}

std::expected<bridge_board::BridgeProbeStatus, std::string> probe_bridge(serial_link::BridgeLinkRegistry& registry,
                                                                         std::string_view port,
                                                                         std::chrono::seconds handshake_wait,
                                                                         const SerialPortEnumerator& ports) {
    auto link = serial_link::open_bridge_port(registry, port);
    if (!link) {
        return std::unexpected(std::move(link.error()));
    }
    if (const auto peer = serial_link::ping(**link, handshake_wait)) {
        return identified(**link, *peer);
    }
    return unanswered(registry, **link, handshake_wait, ports);
}

}  // namespace vokta::bridge_board
