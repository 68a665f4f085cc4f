#include "desktop/usb/devices/connection_intent.hpp"

namespace vokta::devices {

std::optional<DataRoute> route_for_method(std::string_view method) noexcept {
    if (method == "esp32") return DataRoute::Esp32Usb;
    if (method == "aoa") return DataRoute::Lan;
    return std::nullopt;
}

std::optional<std::string_view> set_connection_intent(DataRoutePolicyState& policy, std::string_view method,
                                                      const RouteListeners& listeners) {
    const auto route = route_for_method(method);
    if (!route) return kInvalidConnectionMethod;
    (void)policy.set_intent(*route, listeners);
    return std::nullopt;
}

}  // namespace vokta::devices
