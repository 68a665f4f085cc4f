#pragma once
// The experiment switch that lets the bridge transport give touch moves a quarter-interval of
// slack: VOKTA_SERIAL_MOVE_SLACK, read once per process.
#include <optional>
#include <string>
#include <string_view>

namespace vokta::hid_transport {

inline constexpr std::string_view move_slack_env_var = "VOKTA_SERIAL_MOVE_SLACK";

// True for "1", "on" or "true" once surrounding white space is trimmed (case matters).
bool move_slack_from(const std::optional<std::string>& raw);

// The switch as first read from the environment; logs once when it is on.
bool move_slack_enabled();

}  // namespace vokta::hid_transport
