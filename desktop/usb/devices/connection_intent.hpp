#pragma once
// The web app's word on which connection method the user is effectively using, and the data
// route it stands for: the bridge board carries the phone app's data over USB, the accessory
// cable leaves it on the LAN.
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "common/json/record.hpp"
#include "desktop/bridge/esp32_route/data_route_policy.hpp"

namespace vokta::devices {

struct ConnectionIntentArgs {
    std::string effective_method;
};

inline constexpr std::string_view kInvalidConnectionMethod = "invalid_connection_method";

// "esp32" → Esp32Usb, "aoa" → Lan, compared exactly; anything else has no route.
std::optional<app_link::DataRoute> route_for_method(std::string_view method) noexcept;

// Applies the method's route to the policy; "invalid_connection_method" leaves it untouched.
std::optional<std::string_view> set_connection_intent(esp32_route::DataRoutePolicyState& policy,
                                                      std::string_view method,
                                                      const esp32_route::RouteListeners& listeners);

}  // namespace vokta::devices

template <>
struct vokta::json::Record<vokta::devices::ConnectionIntentArgs> {
    using T = vokta::devices::ConnectionIntentArgs;
    static constexpr std::string_view name = "ConnectionIntentArgs";
    static constexpr auto fields = std::tuple{field("effectiveMethod", &T::effective_method)};
};
