#pragma once
// Telling the web app whether the phone is still linked, over which route and why the route
// changed, and ending the link when no route is left.
#include <cstdint>

#include "desktop/cursor_link/cursor_link_state.hpp"
#include "desktop/cursor_link/link_payloads.hpp"

namespace vokta::platform::window_shell {
class AppHandle;
}

namespace vokta::cursor_link {

using AppHandle = platform::window_shell::AppHandle;

enum class LiveRoute : std::uint8_t { None, Lan, Bridge };

// The route the phone is live on; unlike the live target it does not ask for a channel to
// send through.
LiveRoute live_route(const LinkFields& fields);

// The two emitters of the link's events; a failed emit is dropped.
void emit_link_event(AppHandle& app, const CursorLinkStatus& status);
void emit_cal_event(AppHandle& app, const CalRecord& record);

// Forgets what the phone reported of its display. The switch reason stays: it describes the
// route, not the display.
void clear_display_cache(LinkFields& fields);

// Re-reads the live route after a route changed: "connected" with the route and reason while
// one is left, else the link ends with that reason.
void emit_link_status(CursorLinkState& state, AppHandle& app, SwitchReason reason);

// Ends the link: forgets the peer, the calibration session and the display cache, ends a running
// raw test (stopping its HID session), closes the calibration log, wakes calibration waiters and
// reports "offline" with the reason. On a state with no peer it only clears and reports nothing.
void go_offline(CursorLinkState& state, AppHandle& app, SwitchReason reason);

}  // namespace vokta::cursor_link
