#include "desktop/shell/lib/raw_test_wiring.hpp"

#include <chrono>
#include <vector>

#include "desktop/bridge/serial_diag/arrival_slots.hpp"
#include "desktop/bridge/serial_link/serial_link.hpp"
#include "desktop/bridge/serial_link/writer_snapshots.hpp"
#include "desktop/cursor_link/cursor_link_state.hpp"
#include "desktop/usb/hid_session/hid_session_state.hpp"

namespace vokta::lib {

cursor_link::RawTestServices raw_test_services(const std::shared_ptr<hid_session::HidSessionState>& hid,
                                               const std::shared_ptr<serial_link::BridgeLinkRegistry>& serial_links,
                                               const std::shared_ptr<cursor_link::CursorLinkState>& link_state) {
    cursor_link::RawTestServices services;
    services.hid_active = [hid] { return hid->is_active(); };
    services.hid_owned_by = [hid](std::string_view owner) { return hid->is_owned_by(owner); };
    services.send_report = [hid](std::uint16_t kind,
                                 std::span<const std::uint8_t> report) -> std::expected<void, std::string> {
        auto sent = hid->send_direct(kind, std::vector<std::uint8_t>(report.begin(), report.end()));
        if (!sent) return std::unexpected(sent.error());
        return {};
    };
    const std::weak_ptr<cursor_link::CursorLinkState> weak_state = link_state;
    services.describe_transport = [hid, serial_links, weak_state] {
        std::optional<serial_link::HidBridgeInfo> info;
        if (auto bridge = hid->bridge_info())
            info = serial_link::HidBridgeInfo{bridge->transport_kind, bridge->serial_port};
        const auto state = weak_state.lock();
        const std::string route = state ? std::string(state->route()) : std::string("lan");
        const auto link = serial_link::current_link(*serial_links);
        return serial_link::describe_transport(route, info, link.get(), std::chrono::steady_clock::now());
    };
    services.write_run_snapshot = [serial_links](std::string_view phase) {
        return serial_link::write_run_snapshot(*serial_links, phase);
    };
    services.accept_arrival_report = [](std::string_view report) { return serial_diag::accept_arrival_report(report); };
    return services;
}

}  // namespace vokta::lib
