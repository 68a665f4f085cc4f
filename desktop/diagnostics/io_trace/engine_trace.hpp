#pragma once
// The engine's trace port over the process's trace state: turns what the engine's parts hand the
// trace into records. One per engine; the engine's trace cell keeps its on/off switch in step.
#include <memory>

#include "desktop/diagnostics/io_trace/io_trace_shared.hpp"
#include "desktop/runtime_engine/router/io_trace_cell.hpp"
#include "desktop/runtime_engine/webview/motion_trace.hpp"

namespace vokta::io_trace {

class EngineTraceWriter final : public runtime_engine::router::IoTraceWriter,
                                public runtime_engine::webview::MotionTraceSink {
public:
    explicit EngineTraceWriter(std::shared_ptr<IoTraceShared> shared) : recorder_(std::move(shared)) {}

    void set_enabled(bool on) override { recorder_.set_enabled(on); }
    void record_event(std::string_view name, json::Value fields) override;
    void record_scalar_event(std::string_view name, const json::ScalarFields& fields) override;
    void record_input(runtime_engine::router::InputTraceMessage message) override;
    void record_route(std::string_view name, std::uint8_t source, bool down) override;
    void record_mark(std::string_view text) override;
    void record_value(std::string_view name, double x, double y) override;
    void record_meta(json::Value value) override;
    void post_pointer(runtime_engine::router::PointerTraceMessage message) override;
    void post_wheel(double value, Instant at) override;
    void post_release(std::string_view scope, Instant at) override;
    void post_motion_flush(runtime_engine::router::MotionFlushMessage message) override;
    void record_touch(std::string name, std::uint64_t owner, json::Value fields) override;
    void post_touch_output(runtime_engine::engine_bridge::TouchOutputMessage message) override;
    void post_pointer_mirror(const runtime_engine::pointer_mirror::PointerMirrorEntry& entry) override;
    void post_motion(runtime_engine::webview::MotionTraceRecord record) override;

private:
    IoTraceRecorder recorder_;
};

}  // namespace vokta::io_trace
