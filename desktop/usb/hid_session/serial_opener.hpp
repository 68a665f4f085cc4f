#pragma once
// How a HID session reaches the bridge: the serial transport opened on the bridge's link, and for
// an iOS bridge the link's state as the iOS submit path checks it before every frame.
#include <memory>

#include "desktop/bridge/serial_link/serial_link.hpp"
#include "desktop/usb/hid_session/session_services.hpp"

namespace vokta::hid_session {

using SerialOpener = decltype(SessionServices::open_serial);

// The bridge's link and peer record seen through the session's IosLink.
std::shared_ptr<IosLink> ios_link_over(std::shared_ptr<serial_link::SerialLink> link);

// The session's serial opener on the application's bridge links.
SerialOpener serial_opener(std::shared_ptr<serial_link::BridgeLinkRegistry> registry);

}  // namespace vokta::hid_session
