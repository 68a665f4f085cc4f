#pragma once
// What the raw-coordinate test and the phone's arrival reports are given of the HID session, the
// bridge's serial link and the serial diagnostics.
#include <memory>

#include "desktop/cursor_link/raw_test_services.hpp"

namespace vokta::hid_session {
class HidSessionState;
}
namespace vokta::serial_link {
class BridgeLinkRegistry;
}
namespace vokta::cursor_link {
class CursorLinkState;
}

namespace vokta::lib {

// `link_state` is read weakly for the route word of the transport line.
cursor_link::RawTestServices raw_test_services(const std::shared_ptr<hid_session::HidSessionState>& hid,
                                               const std::shared_ptr<serial_link::BridgeLinkRegistry>& serial_links,
                                               const std::shared_ptr<cursor_link::CursorLinkState>& link_state);

}  // namespace vokta::lib
