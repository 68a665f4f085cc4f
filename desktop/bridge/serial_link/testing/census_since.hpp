#pragma once
// The cursor census counts for the whole process, so a test reads what changed since it began.
#include "desktop/bridge/serial_diag/cursor_census.hpp"

namespace vokta::serial_link::testing {

inline serial_diag::CursorCensus census_since(const serial_diag::CursorCensus& before) {
    return serial_diag::census_increase(serial_diag::cursor_census().snapshot(), before);
}

}  // namespace vokta::serial_link::testing
