#pragma once
// The web app's commands of the LAN interface selection: the candidates after a fresh scan, and
// the user's choice of one of them.
#include "desktop/base/commands/dispatcher.hpp"

namespace vokta::lan_network {

// What a new selection makes the LAN upload server drop: every upload token, which carries the
// old address. Managed by the server's state; without it there are no tokens to drop.
class UploadTokenReset {
public:
    virtual ~UploadTokenReset() = default;
    virtual void discard_upload_tokens() = 0;
};

// What a new selection makes the cursor link drop: its pairing offers, which carry the old
// address. Managed by the composition root over the link's state; without it there are none.
class PairingOfferReset {
public:
    virtual ~PairingOfferReset() = default;
    virtual void discard_pairing_offers() = 0;
};

commands::CommandEntries lan_network_command_entries();

}  // namespace vokta::lan_network
