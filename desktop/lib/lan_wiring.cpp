#include "desktop/lib/lan_wiring.hpp"

#include "desktop/lan_services/lan_network_state.hpp"
#include "desktop/lan_services/qr_svg.hpp"

namespace vokta::lib {

void use_lan_services(cursor_link::LinkServices& services, std::weak_ptr<platform::window_shell::StateRegistry> states) {
    const auto selection = [states = std::move(states)]() -> std::shared_ptr<lan_network::LanSelectionState> {
        const auto registry = states.lock();
        return registry ? registry->get<lan_network::LanSelectionState>() : nullptr;
    };
    services.scan_candidates = [selection] {
        if (const auto state = selection()) (void)lan_network::scan_candidates(*state);
    };
    services.selected_ipv4 = [selection]() -> std::optional<std::string> {
        const auto state = selection();
        const auto selected = state ? lan_network::selected_candidate(*state) : std::nullopt;
        if (!selected) return std::nullopt;
        return selected->ipv4.text();
    };
    services.qr_svg = [](std::string_view text) { return lan_upload::qr_svg(text); };
}

}  // namespace vokta::lib
