#pragma once
// The motion record the web-view engine hands the I/O trace for each take while the trace
// records. The process's trace writer receives it when it also implements this interface.
#include <chrono>
#include <optional>

#include "desktop/runtime_engine/webview/capture_motion_batch.hpp"

namespace vokta::runtime_engine::webview {

struct MotionTraceRecord {
    std::optional<AccumulatedMotionBatch> batch;
    std::chrono::steady_clock::time_point at;  // the instant of the take
    double dx = 0;
    double dy = 0;
};

class MotionTraceSink {
public:
    virtual ~MotionTraceSink() = default;
    // Never blocks; a full or closed writer drops the record.
    virtual void post_motion(MotionTraceRecord record) = 0;
};

}  // namespace vokta::runtime_engine::webview
