#include "desktop/runtime_engine/router/surface_rotation.hpp"

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

namespace vokta::runtime_engine::router {

namespace {

std::optional<ScreenOrientation> mapped_rotation(std::int32_t rotation) {
    switch (rotation) {
        case 0: return ScreenOrientation::portrait;
        case 90: return ScreenOrientation::landscape_left;
        case 180: return ScreenOrientation::portrait_inverted;
        case 270: return ScreenOrientation::landscape_right;
        default: return std::nullopt;
    }
}

json::Value text_of(ScreenOrientation orientation) { return std::string(engine_bridge::orientation_text(orientation)); }

json::Value text_or_null(const char* text) { return text != nullptr ? json::Value(text) : json::Value(); }

// Labels on a landscape-natural panel, whether or not an orientation is forced.
ScreenOrientation rotation_label(const EngineState& state, ScreenOrientation orientation) {
    return state.natural_is_landscape ? landscape_label(orientation) : orientation;
}

}  // namespace

void apply_surface_rotation(EngineState& state, std::int32_t rotation, double width, double height) {
    const ScreenOrientation current = state.orientation;
    json::Value fields = json::map_object({{"surfaceRotation", rotation},
                                           {"wPx", finite_or_null(width)},
                                           {"hPx", finite_or_null(height)},
                                           {"current", text_of(current)}});
    const auto record = [&](const char* outcome, const char* reason, ScreenOrientation label, const char* degraded) {
        json::map_insert(fields, "outcome", outcome);
        json::map_insert(fields, "reason", reason);
        json::map_insert(fields, "label", text_of(label));
        json::map_insert(fields, "degraded", text_or_null(degraded));
        json::map_insert(fields, "naturalIsLandscape", state.natural_is_landscape);
        state.io_trace->record_event("session_rot", fields);
    };
    if (state.forced_orientation) {
        record("ignored", "forced_orientation", *state.forced_orientation, nullptr);
        return;
    }
    const std::optional<ScreenOrientation> mapped = mapped_rotation(rotation);
    if (!mapped) {
        record("ignored", "unknown_rotation", rotation_label(state, current), "unknown_rotation");
        return;
    }
    const char* degraded = nullptr;
    if (!(width > 0) || !(height > 0)) {
        degraded = "non_positive_dimensions";
    } else if (width == height) {
        degraded = "square_dimensions";
    } else {
        const bool sideways = rotation == 90 || rotation == 270;
        state.natural_is_landscape = sideways ? height > width : width > height;
    }
    const bool will_switch = *mapped != current || transform_would_change(state);
    json::map_insert(fields, "next", text_of(*mapped));
    json::map_insert(fields, "willSwitch", will_switch);
    json::map_insert(fields, "releaseAll", will_switch);
    record("applied", "surface_rotation", rotation_label(state, *mapped), degraded);
    apply_orientation(state, *mapped);
}

}  // namespace vokta::runtime_engine::router
