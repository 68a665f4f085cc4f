#pragma once
// The phone's display reports: its hardware (DEV), its display-state document (DSTATE, answered
// with DSACK), a stale-display warning (DSDIRTY) and its surface rotation (ROT), checked, cached
// in the state for the display commands, the raw test and the sweep, and republished as
// calibration records. Plain copies of that cache for the commands.
#include <cstddef>
#include <optional>
#include <string_view>

#include "desktop/cursor_link/cursor_link.hpp"

namespace vokta::cursor_link {

inline constexpr std::size_t kDisplayStateLimit = 6144;
inline constexpr std::string_view display_diag_target = "vokta::display_diag";

void handle_device(CursorLink& link, std::string_view rest, const MessageOrigin& origin, AppHandle& app);
void handle_display_state(CursorLink& link, std::string_view rest, const MessageOrigin& origin, AppHandle& app);
void handle_display_dirty(CursorLink& link, std::string_view rest, const MessageOrigin& origin, AppHandle& app);
void handle_rotation(CursorLink& link, std::string_view rest, const MessageOrigin& origin, AppHandle& app);

// The "topologyEpoch" of a display-state document: a non-negative integer member of an object.
std::optional<std::uint64_t> topology_epoch_of(const json::Value& document);

std::optional<DisplayStateRecord> display_state_snapshot(CursorLinkState& state);
std::optional<RotationRecord> rotation_snapshot(CursorLinkState& state);
std::optional<DeviceFingerprint> device_snapshot(CursorLinkState& state);

}  // namespace vokta::cursor_link
