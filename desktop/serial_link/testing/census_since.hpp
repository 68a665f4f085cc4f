#pragma once
// The cursor census counts for the whole process, so a test reads what changed since it began.
#include "desktop/serial_link/cursor_census.hpp"

namespace vokta::testing {

inline serial_link::CursorCensus census_since(const serial_link::CursorCensus& before) {
    const auto now = serial_link::cursor_census().snapshot();
    return serial_link::CursorCensus{.folded = now.folded - before.folded,
                                     .overflow = now.overflow - before.overflow,
                                     .completed_ok = now.completed_ok - before.completed_ok,
                                     .failed = now.failed - before.failed,
                                     .offered = now.offered - before.offered};
}

}  // namespace vokta::testing
