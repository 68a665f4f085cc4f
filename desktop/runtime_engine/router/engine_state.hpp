#pragma once
// The native path's whole routing state and the small operations on it that the router, the
// controls, surface rotation and the capture request share: releasing the mouse, sending the
// passthrough buttons, moving the pointer, applying an orientation, the app cursor rule and the
// pointer mirror rule. Engine thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "desktop/base/rate_gate/rate_gate.hpp"
#include "desktop/runtime_engine/engine_bridge/engine_host.hpp"
#include "desktop/runtime_engine/engine_bridge/engine_input_event.hpp"
#include "desktop/runtime_engine/engine_bridge/engine_input_record.hpp"
#include "desktop/runtime_engine/engine_bridge/engine_settings.hpp"
#include "desktop/runtime_engine/engine_bridge/frame_rect_arg.hpp"
#include "desktop/runtime_engine/engine_bridge/native_capture.hpp"
#include "desktop/runtime_engine/engine_bridge/screen_orientation.hpp"
#include "desktop/runtime_engine/fingers/surface_transform.hpp"
#include "desktop/runtime_engine/passthrough/passthrough_keyboard.hpp"
#include "desktop/runtime_engine/router/engine.hpp"

namespace vokta::runtime_engine::router {

using engine_bridge::ScreenOrientation;
using fingers::AffineMatrix;

enum class MotionOwner : std::uint8_t { none = 0, aiming = 1, passthrough = 2, cursor = 3 };
std::string_view owner_text(MotionOwner owner);

enum class InputKind : std::uint8_t { key = 0, button = 1 };

// A key by its key code (scan code, plus 0xE000 for E0 keys) or a mouse button by its index.
struct InputCode {
    InputKind kind = InputKind::key;
    std::uint16_t number = 0;
    friend bool operator==(const InputCode&, const InputCode&) = default;
};

struct InputCodeHash {
    std::size_t operator()(const InputCode& code) const noexcept {
        return (static_cast<std::size_t>(code.kind) << 16U) | code.number;
    }
};

namespace routes {
struct Mapper {
    std::string name;
    friend bool operator==(const Mapper&, const Mapper&) = default;
};
struct HidKeyboard {
    std::uint8_t usage = 0;
    friend bool operator==(const HidKeyboard&, const HidKeyboard&) = default;
};
struct HidMouse {
    std::uint8_t bit = 0;
    friend bool operator==(const HidMouse&, const HidMouse&) = default;
};
struct CursorTap {
    friend bool operator==(const CursorTap&, const CursorTap&) = default;
};
struct Consumed {
    friend bool operator==(const Consumed&, const Consumed&) = default;
};
// The press's effect was already released in bulk; its release does nothing.
struct Suppressed {
    friend bool operator==(const Suppressed&, const Suppressed&) = default;
};
}  // namespace routes

// Where a held key's or button's press went, so that its release follows it.
using KeyRoute = std::variant<routes::Mapper, routes::HidKeyboard, routes::HidMouse, routes::CursorTap,
                              routes::Consumed, routes::Suppressed>;
// "mapper", "hid", "cursor_tap", "consumed", "suppressed".
std::string_view route_name(const KeyRoute& route);

struct RouterStats {
    std::uint64_t normal_batches = 0;
    std::uint64_t barrier_batches = 0;
    std::uint64_t zero_net_batches = 0;
    std::uint64_t cleared_batches = 0;
    std::uint64_t stale_snapshots = 0;   // flushed cursor batches whose sample was stale
    std::uint64_t cancelled_counts = 0;  // |dx| + |dy| of batches dropped by a release
    std::uint64_t stale_samples = 0;     // pointer samples of key, button and wheel records
};

struct MotionRemainder {
    double dx = 0;
    double dy = 0;
};

// Keyboard dual use, mouse dual use and the two default modes when the modes were last reset.
using ModeDefaultsKey = std::array<std::uint8_t, 4>;
inline constexpr ModeDefaultsKey modes_never_reset{2, 0, 0, 0};

struct EngineState {
    // Display and orientation.
    std::optional<AffineMatrix> display_transform;
    std::optional<AffineMatrix> pending_display_transform;
    ScreenOrientation orientation = ScreenOrientation::landscape_right;
    ScreenOrientation configured_orientation = ScreenOrientation::landscape_right;
    std::optional<ScreenOrientation> forced_orientation;
    std::optional<ScreenOrientation> orientation_label;
    bool natural_is_landscape = false;
    bool orientation_initialised = false;
    bool display_output_allowed = true;

    // Capture frame and native capture.
    std::optional<engine_bridge::FrameRectArg> frame_rect;
    double frame_dpr = 1.0;
    double frame_width = 0;
    double frame_height = 0;
    std::optional<engine_bridge::ClipRect> requested_clip;
    std::optional<engine_bridge::CaptureMode> requested_capture_mode;  // none: nothing requested yet
    std::optional<PercentPoint> pending_park;
    std::uint64_t min_motion_revision = 0;
    std::uint64_t capture_revision = 0;
    engine_bridge::events::CaptureStateMode capture_mode = engine_bridge::events::CaptureStateMode::released;
    bool capture_active = false;
    MotionOwner motion_owner = MotionOwner::none;
    rate_gate::RateGate motion_gate{rate_gate::idle_motion_pace};

    // Configuration and modes.
    engine_bridge::EngineSettings settings;
    bool config_loaded = false;
    bool pad_enabled = false;
    bool keyboard_enabled = false;
    bool mouse_enabled = false;
    bool keyboard_dual_use = false;
    bool mouse_dual_use = false;
    ModeDefaultsKey mode_defaults_key = modes_never_reset;
    bool keyboard_passthrough = false;
    bool mouse_passthrough = false;
    bool aiming_park = true;

    // Pointer, buttons and passthrough.
    PercentPoint pointer{50, 50};
    std::uint8_t mouse_buttons = 0;
    MotionRemainder passthrough_remainder;
    passthrough::PassthroughKeyboard passthrough_keyboard;
    std::unordered_map<InputCode, KeyRoute, InputCodeHash> key_routes;
    bool cursor_tap_down = false;
    std::optional<engine_bridge::NativeMotionRecord> pending_motion;
    std::uint64_t barrier_all = 0;
    std::uint64_t barrier_mouse = 0;
    RouterStats stats;

    // UI and app cursor.
    bool aiming_seen = false;
    RecoilReport recoil_echo{RecoilTag::off, {}};
    bool app_cursor_running = false;
    bool ui_dirty = true;
    bool pointer_overlay_dirty = false;

    // Handles.
    std::shared_ptr<engine::Engine> core;
    std::shared_ptr<PointerMirrorCell> pointer_ruzadi;
    std::shared_ptr<IoTraceCell> io_trace;
    std::shared_ptr<engine_bridge::EngineHost> host;
    std::shared_ptr<UiCell> ui_cell;
    const platform::MonotonicClock* clock = nullptr;  // time stamps of trace messages
};

// The state at thread start, with the default settings' modes and orientation.
EngineState make_engine_state(const Engine& engine, std::shared_ptr<UiCell> ui_cell,
                              std::shared_ptr<engine_bridge::EngineHost> host,
                              const platform::MonotonicClock* clock = nullptr);

// Clears the passthrough buttons and remainder; sends a neutral mouse report on the mouse channel.
void release_mouse(EngineState& state);
// Not sent when the mouse channel is off.
HostSend send_mouse_buttons(EngineState& state);
// Moves the engine pointer (clamped to 0..100); true when it changed.
bool set_pointer(EngineState& state, double x, double y);
// Makes `orientation` and the pending display transform current for the finger table and the
// UI label, re-pressing nothing.
void make_orientation_current(EngineState& state, ScreenOrientation orientation);
// Makes `orientation` and the pending display transform current, re-pressing held inputs when
// the touch geometry changed.
void apply_orientation(EngineState& state, ScreenOrientation orientation);

enum class AppCursorForm : std::uint8_t { full, start_only };
void apply_app_cursor_rule(EngineState& state, AppCursorForm form);
void apply_pointer_mirror_rule(EngineState& state);

// The all-zero keyboard report on the keyboard channel, and the passthrough keys forgotten.
void release_passthrough_keyboard(EngineState& state);

// How a landscape-natural panel shows an orientation: portrait as landscapeLeft and so on.
ScreenOrientation landscape_label(ScreenOrientation orientation);
// The label the UI shows for `orientation` in the current state.
ScreenOrientation label_for(const EngineState& state, ScreenOrientation orientation);

// Element-wise equality; a NaN anywhere makes two matrices differ.
bool same_matrix(const AffineMatrix& a, const AffineMatrix& b);

// Whether the pending display transform differs from the one in force (NaN never equal).
bool transform_would_change(const EngineState& state);

// A report's bytes as the host takes them: byte 0 in the low byte.
std::uint64_t pack_report(std::span<const std::uint8_t> bytes);
std::uint64_t pointer_report(std::uint8_t buttons, PercentPoint at, std::int8_t wheel);

[[nodiscard]] Instant trace_now(const EngineState& state);
[[nodiscard]] bool aiming_active(const EngineState& state);

}  // namespace vokta::runtime_engine::router
