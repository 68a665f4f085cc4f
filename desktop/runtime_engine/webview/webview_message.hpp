#pragma once
// What the engine bridge sends the web-view engine thread: one message per engine command of the
// "legacy_webview" input path, the motion-flush notice of the motion accumulator and the stop.
// The index of the variant is the message kind (0 `Load` ... 14 `Stop`).
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "common/json/value.hpp"
#include "desktop/runtime_engine/profile/engine_config.hpp"

namespace vokta::runtime_engine::webview {

// Key and release sources.
inline constexpr std::uint8_t source_keyboard = 0;
inline constexpr std::uint8_t source_mouse = 1;

// Cursor tap kinds.
enum class TapKind : std::uint8_t { down = 0, move = 1, up = 2 };

struct LoadMessage {
    std::shared_ptr<const profile::EngineLoadPayload> payload;
    json::Value raw;
};
struct KeyMessage {
    std::uint8_t source = source_keyboard;
    bool down = false;
    std::string name;
};
struct WheelMessage {
    double delta_y = 0;
};
struct MotionFlushMessage {};
struct CursorPosMessage {
    double x = 0;
    double y = 0;
};
struct CursorTapMessage {
    TapKind kind = TapKind::down;
    double x = 0;
    double y = 0;
};
struct ReleaseSourceMessage {
    std::uint8_t source = source_keyboard;
};
struct ReleaseAllMessage {};
struct ReleaseRepressMessage {};
struct SetOrientationMessage {
    std::uint8_t orientation = 0;
};
struct SetTransformMessage {
    std::optional<std::array<double, 6>> matrix;
};
struct PointerPosition {
    double x = 0;
    double y = 0;
};
struct SetPointerMessage {
    bool mirror = false;
    std::optional<PointerPosition> position;
};
struct SetTrailsMessage {
    bool enabled = false;
};
struct TraceEventMessage {
    json::Value fields;
    std::string kind;
};
struct StopMessage {};

using WebViewEngineMessage =
    std::variant<LoadMessage, KeyMessage, WheelMessage, MotionFlushMessage, CursorPosMessage, CursorTapMessage,
                 ReleaseSourceMessage, ReleaseAllMessage, ReleaseRepressMessage, SetOrientationMessage,
                 SetTransformMessage, SetPointerMessage, SetTrailsMessage, TraceEventMessage, StopMessage>;

// The message's kind number.
inline std::uint8_t message_kind(const WebViewEngineMessage& message) {
    return static_cast<std::uint8_t>(message.index());
}

}  // namespace vokta::runtime_engine::webview
