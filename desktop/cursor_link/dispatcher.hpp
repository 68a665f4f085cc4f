#pragma once
// The cursor-link text protocol: each message is cut into KIND, ARG and REST and handed to the
// handler of its kind, once it came over the selected route. Runs on the thread that received
// the message (the LAN receive loop, or the bridge route's reader).
#include <string_view>

#include "desktop/cursor_link/cursor_link.hpp"

namespace vokta::cursor_link {

struct MessageWords {
    std::string_view kind;
    std::string_view arg;
    std::string_view rest;
};

// Cut at the first two U+0020 blanks only; REST is trimmed of white space.
MessageWords split_message(std::string_view text);

// Whether a message from this origin counts while the route is as given: over the bridge route
// only flagged bridge origins, over the LAN only LAN origins.
bool passes_route_gate(bool bridge_route_active, const MessageOrigin& origin);

// The endpoint part of the peer test: whether the origin matches the linked phone's endpoint
// for its kind; a match refreshes that route's clock.
bool match_peer_endpoint(LinkFields& fields, const MessageOrigin& origin, Instant now);

// The peer test, with the state lock held by the caller: the endpoint match, then whether the
// origin is the phone's live route.
bool peer_matches_origin(LinkFields& fields, const MessageOrigin& origin, Instant now);

// The peer test under the state lock.
bool is_from_peer(CursorLink& link, const MessageOrigin& origin);

void dispatch_message(CursorLink& link, std::string_view text, const MessageOrigin& origin, AppHandle& app);

}  // namespace vokta::cursor_link
