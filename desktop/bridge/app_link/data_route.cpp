#include "desktop/bridge/app_link/data_route.hpp"

namespace vokta::app_link {

std::string_view route_word(DataRoute route) noexcept { return route == DataRoute::Esp32Usb ? "esp32Usb" : "lan"; }

std::string_view route_log_name(DataRoute route) noexcept { return route == DataRoute::Esp32Usb ? "Esp32Usb" : "Lan"; }

}  // namespace vokta::app_link
