#include "desktop/cursor_link/sweep_data.hpp"

#include <nlohmann/json.hpp>

namespace vokta::cursor_link {

std::string_view direction_word(SweepDirection direction) {
    switch (direction) {
        case SweepDirection::Portrait: return "portrait";
        case SweepDirection::Landscape: return "landscape";
        case SweepDirection::ReverseLandscape: return "reverseLandscape";
    }
    return "portrait";
}

TapExpectation expect_tap(const DirectionAttempt& attempt, double x_pct, double y_pct) {
    return expect_tap(attempt.ready, attempt.geometry, x_pct, y_pct);
}

TapCheck check_tap(const DirectionAttempt& attempt, const SweepPoint& point) {
    std::optional<std::array<double, 2>> landed;
    if (point.state != LandingState::None && point.landing)
        landed = std::array{point.landing->raw_x, point.landing->raw_y};
    return check_tap(attempt.ready, attempt.geometry, point.emit.x_pct, point.emit.y_pct, landed);
}

const json::Value& document_or_null(const DocumentSnapshot& document) {
    static const json::Value null_value;
    return document ? *document : null_value;
}

}  // namespace vokta::cursor_link
