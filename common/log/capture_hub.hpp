#pragma once
// The link between the front end and the live test captures (log/testing.hpp).
#include <span>
#include <string_view>

#include "common/log/field.hpp"
#include "common/log/level.hpp"

namespace vokta::log::detail {

// True while at least one capture lives; cheap enough to ask on every event.
bool capture_listening() noexcept;

// Records the event in every live capture.
void deliver_to_captures(Level level, std::string_view target, std::string_view message,
                         std::span<const Field> fields);

}  // namespace vokta::log::detail
