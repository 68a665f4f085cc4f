#pragma once
// The reader's view of the bridge's handshake: a handshake is a run of identification lines
// (MAC, name, version, profile) closed by its HANDSHAKE line, which commits what came before it
// into the link's peer status. HID state lines change the status on their own.
#include <optional>
#include <string_view>

#include "desktop/bridge/serial_link/link_state.hpp"

namespace vokta::serial_link {

// The parts of a handshake seen since its MAC line; local to one reader.
struct BridgeReplyTracker {
    std::optional<std::string> mac;
    std::optional<BridgeName> name;
    std::optional<std::string> version;
    IosProfile ios_profile = IosProfile::not_reported;
};

// Reads one text line from the bridge into the tracker and the link's state.
void track_reply(BridgeReplyTracker& tracker, std::string_view line, SerialLinkState& state, SteadyTime now);

}  // namespace vokta::serial_link
