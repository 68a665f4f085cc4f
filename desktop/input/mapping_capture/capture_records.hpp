#pragma once
// The JSON forms of the capture: the start arguments, the status, and the three events sent to
// the mapping window.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/json/record.hpp"
#include "desktop/runtime_engine/engine_bridge/frame_rect_arg.hpp"

namespace vokta::mapping_capture {

inline constexpr std::string_view motion_event = "vokta://mapping-native-motion";
inline constexpr std::string_view button_event = "vokta://mapping-native-button";
inline constexpr std::string_view wheel_event = "vokta://mapping-native-wheel";

struct NativeCaptureStartArgs {
    std::string mode;
    std::optional<runtime_engine::engine_bridge::FrameRectArg> clip;  // physical client pixels
    std::uint32_t flush_hz = 0;
    bool motion_to_webview = false;
};

struct NativeCaptureStatus {
    bool active = false;
    std::string mode = "off";
    std::uint64_t wm_input_total = 0;
    std::uint64_t rel_samples = 0;
    std::uint64_t abs_samples_dropped = 0;
    std::uint64_t flush_emits = 0;
    std::uint64_t emit_errors = 0;
    std::uint64_t warps = 0;
    std::uint64_t reclips = 0;
    std::optional<std::vector<std::int64_t>> clip_expected;  // [left, top, right, bottom]
    std::optional<std::vector<std::int64_t>> clip_actual;
    std::uint64_t raw_gen = 0;
    std::uint64_t raw_reg_owner_gen = 0;
    std::uint64_t detached_raw_workers = 0;
    std::string last_unregister;
    std::string last_force_release;
};

struct NativeMotionBatch {
    std::uint32_t seq = 0;
    std::int64_t dx = 0;
    std::int64_t dy = 0;
    std::uint64_t samples = 0;
    std::string source = "rawinput";
    double timestamp_ms = 0.0;
};

struct NativeButtonEvent {
    std::string type;  // "down" or "up"
    std::uint8_t button = 0;
    double timestamp_ms = 0.0;
};

struct NativeWheelEvent {
    double delta_y = 0.0;
    double timestamp_ms = 0.0;
};

}  // namespace vokta::mapping_capture

template <>
struct vokta::json::Record<vokta::mapping_capture::NativeCaptureStartArgs> {
    using T = vokta::mapping_capture::NativeCaptureStartArgs;
    static constexpr std::string_view name = "NativeCaptureStartArgs";
    static constexpr auto fields = std::tuple{
        field("mode", &T::mode),
        field("clip", &T::clip),
        field("flushHz", &T::flush_hz),
        field("motionToWebview", &T::motion_to_webview).with_default(),
    };
};

template <>
struct vokta::json::Record<vokta::mapping_capture::NativeCaptureStatus> {
    using T = vokta::mapping_capture::NativeCaptureStatus;
    static constexpr std::string_view name = "NativeCaptureStatus";
    static constexpr auto fields = std::tuple{
        field("active", &T::active),
        field("mode", &T::mode),
        field("wmInputTotal", &T::wm_input_total),
        field("relSamples", &T::rel_samples),
        field("absSamplesDropped", &T::abs_samples_dropped),
        field("flushEmits", &T::flush_emits),
        field("emitErrors", &T::emit_errors),
        field("warps", &T::warps),
        field("reclips", &T::reclips),
        field("clipExpected", &T::clip_expected),
        field("clipActual", &T::clip_actual),
        field("rawGen", &T::raw_gen),
        field("rawRegOwnerGen", &T::raw_reg_owner_gen),
        field("detachedRawWorkers", &T::detached_raw_workers),
        field("lastUnregister", &T::last_unregister),
        field("lastForceRelease", &T::last_force_release),
    };
};

template <>
struct vokta::json::Record<vokta::mapping_capture::NativeMotionBatch> {
    using T = vokta::mapping_capture::NativeMotionBatch;
    static constexpr std::string_view name = "NativeMotionBatch";
    static constexpr auto fields = std::tuple{
        field("seq", &T::seq),         field("dx", &T::dx),         field("dy", &T::dy),
        field("samples", &T::samples), field("source", &T::source), field("timestampMs", &T::timestamp_ms),
    };
};

template <>
struct vokta::json::Record<vokta::mapping_capture::NativeButtonEvent> {
    using T = vokta::mapping_capture::NativeButtonEvent;
    static constexpr std::string_view name = "NativeButtonEvent";
    static constexpr auto fields = std::tuple{
        field("type", &T::type),
        field("button", &T::button),
        field("timestampMs", &T::timestamp_ms),
    };
};

template <>
struct vokta::json::Record<vokta::mapping_capture::NativeWheelEvent> {
    using T = vokta::mapping_capture::NativeWheelEvent;
    static constexpr std::string_view name = "NativeWheelEvent";
    static constexpr auto fields = std::tuple{
        field("deltaY", &T::delta_y),
        field("timestampMs", &T::timestamp_ms),
    };
};
