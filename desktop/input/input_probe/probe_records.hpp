#pragma once
// The probe's records on the command channel: its start arguments, the statistics every probe
// command answers with, and the motion batch it sends to the probe window.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/json/record.hpp"
#include "desktop/runtime_engine/engine_bridge/frame_rect_arg.hpp"

namespace vokta::input_probe {

// A rectangle in physical pixels of the probe window's client area; the same record and reader
// as the engine's frame rectangle.
using CssRect = runtime_engine::engine_bridge::FrameRectArg;

struct ProbeStartArgs {
    std::string mode;
    std::optional<CssRect> clip;
    std::uint32_t flush_hz = 0;
    bool count_only = false;
};

struct ProbeStats {
    bool active = false;
    std::string mode = "off";
    std::uint64_t wm_input_total = 0;
    std::uint64_t rel_samples = 0;
    std::uint64_t abs_samples_dropped = 0;
    std::uint64_t flush_ticks = 0;
    std::uint64_t flush_emits = 0;
    std::uint64_t emit_errors = 0;
    double achieved_hz = 0.0;
    std::uint64_t emit_us_max = 0;
    std::uint64_t emit_us_avg = 0;
    std::uint64_t warps = 0;
    std::uint64_t reclips = 0;
    std::optional<std::vector<std::int64_t>> clip_expected;  // [left, top, right, bottom]
    std::optional<std::vector<std::int64_t>> clip_actual;
    bool foreground = false;
    std::int64_t hwnd = 0;
    std::int64_t foreground_hwnd = 0;
};

struct ProbeMotionBatch {
    std::uint32_t seq = 0;
    std::int64_t dx = 0;
    std::int64_t dy = 0;
    std::uint64_t samples = 0;
    double emit_ts_ms = 0.0;
    std::uint64_t wm_input_total = 0;
    std::uint64_t abs_dropped = 0;
    std::uint64_t warps = 0;
};

}  // namespace vokta::input_probe

template <>
struct vokta::json::Record<vokta::input_probe::ProbeStartArgs> {
    using T = vokta::input_probe::ProbeStartArgs;
    static constexpr std::string_view name = "ProbeStartArgs";
    static constexpr auto fields = std::tuple{
        field("mode", &T::mode),
        field("clip", &T::clip),
        field("flushHz", &T::flush_hz),
        field("countOnly", &T::count_only).with_default(),
    };
};

template <>
struct vokta::json::Record<vokta::input_probe::ProbeStats> {
    using T = vokta::input_probe::ProbeStats;
    static constexpr std::string_view name = "ProbeStats";
    static constexpr auto fields = std::tuple{
        field("active", &T::active),
        field("mode", &T::mode),
        field("wmInputTotal", &T::wm_input_total),
        field("relSamples", &T::rel_samples),
        field("absSamplesDropped", &T::abs_samples_dropped),
        field("flushTicks", &T::flush_ticks),
        field("flushEmits", &T::flush_emits),
        field("emitErrors", &T::emit_errors),
        field("achievedHz", &T::achieved_hz),
        field("emitUsMax", &T::emit_us_max),
        field("emitUsAvg", &T::emit_us_avg),
        field("warps", &T::warps),
        field("reclips", &T::reclips),
        field("clipExpected", &T::clip_expected),
        field("clipActual", &T::clip_actual),
        field("foreground", &T::foreground),
        field("hwnd", &T::hwnd),
        field("foregroundHwnd", &T::foreground_hwnd),
    };
};

template <>
struct vokta::json::Record<vokta::input_probe::ProbeMotionBatch> {
    using T = vokta::input_probe::ProbeMotionBatch;
    static constexpr std::string_view name = "ProbeMotionBatch";
    static constexpr auto fields = std::tuple{
        field("seq", &T::seq),
        field("dx", &T::dx),
        field("dy", &T::dy),
        field("samples", &T::samples),
        field("emitTsMs", &T::emit_ts_ms),
        field("wmInputTotal", &T::wm_input_total),
        field("absDropped", &T::abs_dropped),
        field("warps", &T::warps),
    };
};
