#include "desktop/input/mapping_capture/capture_state.hpp"

#include <algorithm>

namespace vokta::mapping_capture {

std::string_view mode_text(CaptureMode mode) {
    switch (mode) {
        case CaptureMode::state1: return "state1";
        case CaptureMode::state2: return "state2";
        case CaptureMode::off: break;
    }
    return "off";
}

std::optional<CaptureMode> start_mode(std::string_view text) {
    if (text == "state1") {
        return CaptureMode::state1;
    }
    if (text == "state2") {
        return CaptureMode::state2;
    }
    return std::nullopt;
}

std::uint32_t clamp_flush_hz(std::uint32_t hz) { return std::clamp(hz, min_flush_hz, max_flush_hz); }

void Counters::reset() {
    for (auto* counter :
         {&wm_input_total, &rel_samples, &abs_samples_dropped, &flush_emits, &emit_errors, &warps, &reclips}) {
        counter->store(0);
    }
}

void MotionSums::reset() {
    dx = 0;
    dy = 0;
    pending = 0;
}

void SampleTiming::clear() {
    instants.clear();
    did_not_fit = 0;
    all_samples = 0;
    last_handed_over.reset();
}

void ExpectedClip::store(const platform::ScreenRect& rect) {
    left = rect.left;
    top = rect.top;
    right = rect.right;
    bottom = rect.bottom;
}

platform::ScreenRect ExpectedClip::load() const {
    return {static_cast<std::int32_t>(left.load()), static_cast<std::int32_t>(top.load()),
            static_cast<std::int32_t>(right.load()), static_cast<std::int32_t>(bottom.load())};
}

bool ExpectedClip::valid() const {
    const auto rect = load();
    return rect.left < rect.right && rect.top < rect.bottom;
}

}  // namespace vokta::mapping_capture
