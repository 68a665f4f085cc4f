#pragma once
// Publishing the finger-trail state to the trail stream at most once per 16.7 ms, and the
// pointer dot that the trail view shows while the mouse drives the pad cursor.
#include <chrono>
#include <functional>
#include <optional>

#include "desktop/runtime_engine/router/engine_state.hpp"

namespace vokta::runtime_engine::native_loop {

inline constexpr std::chrono::nanoseconds trail_interval{16'700'000};

// One frame for the trail stream: the pointer dot, the contact slots (all empty while trails are
// off) and the engine-clock time of publishing.
struct TrailFrame {
    std::optional<engine_bridge::PercentPoint> pointer;
    std::array<router::TrailSlot, fingers::slot_count> slots{};
    double at_ms = 0;
};
using TrailPublish = std::function<void(const TrailFrame&)>;

// Publishes when trails changed or a refresh is pending and the interval has passed; otherwise
// answers when the next publish is due (none when nothing waits).
std::optional<router::Instant> publish_due(router::TrailState& trail, bool& refresh_pending, router::Instant now,
                                           double now_ms, const TrailPublish& publish);

// Whether the trail view shows the engine pointer as a dot.
bool pointer_dot_visible(const router::EngineState& state);

}  // namespace vokta::runtime_engine::native_loop
