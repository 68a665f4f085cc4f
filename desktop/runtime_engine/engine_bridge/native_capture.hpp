#pragma once
// The capture specification the engine hands the native input worker: where the PC cursor is
// confined and how the mouse is captured.
#include <cstdint>
#include <optional>

namespace vokta::runtime_engine::engine_bridge {

// A rectangle in physical pixels.
struct ClipRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    friend bool operator==(const ClipRect&, const ClipRect&) = default;
};

// A point in percent of the surface (and so of the clip rectangle).
struct PercentPoint {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const PercentPoint&, const PercentPoint&) = default;
};

enum class CaptureMode : std::uint8_t { state1 = 0, state2 = 1 };

struct NativeCaptureSpec {
    std::optional<ClipRect> clip;      // none while no frame is known
    std::optional<PercentPoint> place;  // where the cursor goes when capture drops from state2 to state1
    CaptureMode mode = CaptureMode::state1;
    friend bool operator==(const NativeCaptureSpec&, const NativeCaptureSpec&) = default;
};

}  // namespace vokta::runtime_engine::engine_bridge
