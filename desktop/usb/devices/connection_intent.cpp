#include "desktop/usb/devices/connection_intent.hpp"

namespace vokta::devices {

std::optional<app_link::DataRoute> route_for_method(std::string_view method) noexcept {
    if (method == "esp32") return app_link::DataRoute::Esp32Usb;
    if (method == "aoa") return app_link::DataRoute::Lan;
    return std::nullopt;
}

std::optional<std::string_view> set_connection_intent(esp32_route::DataRoutePolicyState& policy,
                                                      std::string_view method,
                                                      const esp32_route::RouteListeners& listeners) {
    const auto route = route_for_method(method);
    if (!route) return kInvalidConnectionMethod;
    (void)policy.set_intent(*route, listeners);
    return std::nullopt;
}

}  // namespace vokta::devices
