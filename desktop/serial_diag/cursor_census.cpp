#include "desktop/serial_link/cursor_census.hpp"

namespace vokta::serial_link {

CursorCensus CursorCensusCounters::snapshot() const {
    return CursorCensus{.folded = folded_writer.load(std::memory_order_relaxed),
                        .overflow = overflow_writer.load(std::memory_order_relaxed),
                        .completed_ok = completed_ok.load(std::memory_order_relaxed),
                        .failed = failed.load(std::memory_order_relaxed),
                        .offered = offered_writer.load(std::memory_order_relaxed)};
}

CursorCensusCounters& cursor_census() {
    static CursorCensusCounters counters;
    return counters;
}

}  // namespace vokta::serial_link
