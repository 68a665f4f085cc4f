#pragma once
// The engine events that commands, the native input worker and the HID session push into the
// engine input queue; the kind number is the alternative's index. Heavy payloads (the parsed
// load payload, JSON values) are held by pointer so the queue's slots stay small and a header
// that names an event does not need their definitions.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "common/json/value.hpp"
#include "desktop/runtime_engine/engine_bridge/frame_rect_arg.hpp"
#include "desktop/runtime_engine/engine_bridge/screen_orientation.hpp"

namespace vokta::runtime_engine::profile {
struct EngineLoadPayload;
}

namespace vokta::runtime_engine::engine_bridge {

namespace events {

// 0: a configuration load: the parsed payload and the raw payload JSON, both owned by the event.
struct Load {
    std::shared_ptr<profile::EngineLoadPayload> payload;
    std::shared_ptr<json::Value> raw;
};

// 1
struct SetFrame {
    double dpr = 1.0;
    double width = 0.0;
    double height = 0.0;
    std::optional<FrameRectArg> rect;
};

// 2
struct SetDisplay {
    std::uint8_t forced_orientation = no_orientation;
    std::optional<std::array<double, 6>> matrix;
};

// 3
struct ApplyRotation {
    std::int32_t surface_rotation = 0;
    double width = 0.0;
    double height = 0.0;
};

// 4
struct SetDisplayOutput {
    bool allowed = false;
};

// 5
struct ReleaseTopology {
    std::string reason;
};

enum class CaptureStateMode : std::uint8_t { state1 = 0, state2 = 1, released = 2 };

// 6: the native input worker applied or released capture.
struct CaptureState {
    std::uint64_t revision = 0;
    CaptureStateMode mode = CaptureStateMode::state1;
    bool captured = false;
};

// 7
struct SetTrails {
    bool enabled = false;
};

// 8
struct TraceEvent {
    std::shared_ptr<json::Value> fields;
    std::string kind;
};

// 9: the new I/O-log switch is stored process-wide before the push.
struct IoLogChanged {};

// 10
struct HidSessionChanged {};

}  // namespace events

using EngineInputEvent =
    std::variant<events::Load, events::SetFrame, events::SetDisplay, events::ApplyRotation, events::SetDisplayOutput,
                 events::ReleaseTopology, events::CaptureState, events::SetTrails, events::TraceEvent,
                 events::IoLogChanged, events::HidSessionChanged>;

inline std::uint8_t event_kind(const EngineInputEvent& event) { return static_cast<std::uint8_t>(event.index()); }

}  // namespace vokta::runtime_engine::engine_bridge
