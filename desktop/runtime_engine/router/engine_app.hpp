#pragma once
// What an engine needs of the application around it: window events to the mapping window, the
// HID session's touch and pointer paths, the I/O trace and the app cursor stream's position.
// Shared by the engine thread and the UI echo thread; implementations are thread-safe.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "common/json/value.hpp"
#include "desktop/runtime_engine/engine_bridge/hid_touch_output_sink.hpp"
#include "desktop/runtime_engine/pointer_mirror/pointer_mirror.hpp"
#include "desktop/runtime_engine/router/io_trace_cell.hpp"

namespace vokta::runtime_engine::router {

inline constexpr std::string_view mapping_window = "mapping";

class EngineApp {
public:
    virtual ~EngineApp() = default;
    // Fails (quietly for most callers) when the window does not exist.
    virtual std::expected<void, std::string> emit(std::string_view window, std::string_view event,
                                                  const json::Value& payload) = 0;
    virtual std::shared_ptr<engine_bridge::TouchSession> touch_session() = 0;
    virtual std::shared_ptr<pointer_mirror::PointerReportSender> pointer_sender() = 0;
    // The process-wide trace state; null when the process has none.
    virtual std::shared_ptr<IoTraceWriter> io_trace_writer() = 0;
};

}  // namespace vokta::runtime_engine::router
