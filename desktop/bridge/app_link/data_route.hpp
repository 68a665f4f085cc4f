#pragma once
// The two ways data reaches the phone app: over the LAN, or through the bridge board's USB
// serial link. Named wherever a route is chosen, a sender is made or a peer is logged.
#include <cstdint>
#include <string_view>
#include <utility>

#include "common/json/record.hpp"

namespace vokta::app_link {

enum class DataRoute : std::uint8_t { Lan = 0, Esp32Usb = 1 };

// "lan" or "esp32Usb".
std::string_view route_word(DataRoute route) noexcept;
// "Lan" or "Esp32Usb", as logs name it.
std::string_view route_log_name(DataRoute route) noexcept;

}  // namespace vokta::app_link

template <>
struct vokta::json::Enum<vokta::app_link::DataRoute> {
    using E = vokta::app_link::DataRoute;
    static constexpr std::pair<E, std::string_view> variants[] = {{E::Lan, "lan"}, {E::Esp32Usb, "esp32Usb"}};
};
