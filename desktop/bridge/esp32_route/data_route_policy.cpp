#include "desktop/bridge/esp32_route/data_route_policy.hpp"

#include "common/log/log.hpp"

namespace vokta::esp32_route {

RoutePolicy DataRoutePolicyState::read() const {
    const std::scoped_lock lock(mutex_);
    return policy_;
}

bool DataRoutePolicyState::set_intent(DataRoute route, const RouteListeners& listeners) {
    const std::scoped_lock change(change_mutex_);
    std::uint64_t generation = 0;
    {
        const std::scoped_lock lock(mutex_);
        if (policy_.route == route) return false;
        policy_.route = route;
        generation = ++policy_.generation;
    }
    VOKTA_LOG_INFO("vokta_lib::app_link::policy", "data route policy changed", {"policy", route_word(route)},
                   {"generation", generation});
    if (listeners.cursor_link) listeners.cursor_link->on_route_policy_changed(route, generation);
    if (listeners.esp32_route) {
        if (route == DataRoute::Esp32Usb) {
            listeners.esp32_route->retry_now();
        } else {
            listeners.esp32_route->close();
        }
    }
    return true;
}

}  // namespace vokta::esp32_route
