#pragma once
// The cursor link's side of a data-route change: the phone's cursor is hidden on the route in
// use so far, the link forgets that route (and, for the LAN, the bridge sender) and the phone
// must link again over the new one.
#include <cstdint>

#include "desktop/cursor_link/cursor_link.hpp"

namespace vokta::cursor_link {

// A change to the same route with the same generation does nothing.
void on_route_policy_changed(CursorLinkState& state, AppHandle& app, bool bridge_route, std::uint64_t generation);

}  // namespace vokta::cursor_link
