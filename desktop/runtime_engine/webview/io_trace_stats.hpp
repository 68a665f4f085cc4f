#pragma once
// The statistics of one motion record of the I/O trace: when the capture's raw samples arrived,
// the gaps between them, how its flushes behaved and how long the motion waited for the engine.
// The trace writer merges the keys into the record's line.
#include "common/json/value.hpp"
#include "desktop/runtime_engine/webview/capture_motion_batch.hpp"

namespace vokta::runtime_engine::webview {

// A map object with the fifteen keys "ageMs", "arr", "arrDropped", "emptyTicks", "flushHz",
// "flushLateMaxMs", "flushT", "flushTickMs", "flushes", "gapMaxMs", "gapMinMs", "prevArr",
// "samples", "submitT", "waitMs". Times are milliseconds with three decimals, relative to
// `trace_start` where they are instants; `now` is the instant of the take.
json::Value io_trace_stats(const AccumulatedMotionBatch& batch, MotionInstant now, MotionInstant trace_start);

}  // namespace vokta::runtime_engine::webview
