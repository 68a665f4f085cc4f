#include "testing/phone_app/raw_test_reports.hpp"

#include <charconv>

namespace vokta::testing::phone_app {

namespace {

template <class... Words>
std::string words(const Words&... items) {
    std::string out;
    ((out += (out.empty() ? "" : " "), out += items), ...);
    return out;
}

std::string decimal(double value) { return report_decimal(value); }

}  // namespace

std::string report_decimal(double value) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc{} ? std::string(buffer, end) : std::string("0");
}

std::string raw_test_ready_args(const RawTestReady& r) {
    using std::to_string;
    return words(r.target, to_string(r.w), to_string(r.h), to_string(r.rotation), to_string(r.cap_w),
                 to_string(r.cap_h), to_string(r.display_id));
}

std::string raw_test_hit_args(const RawTestHit& h) {
    using std::to_string;
    return words(h.target, to_string(h.action_masked), to_string(h.device_id), to_string(h.source),
                 to_string(h.tool_type), to_string(h.pointer_count), decimal(h.raw_x), decimal(h.raw_y), decimal(h.x),
                 decimal(h.y), to_string(h.event_time_ms), to_string(h.down_time_ms));
}

std::string raw_test_geometry_args(const RawTestGeometry& g) {
    using std::to_string;
    const auto& s = g.surface;
    std::string out = words("target=" + s.target, "w=" + to_string(s.w), "h=" + to_string(s.h),
                            "rot=" + to_string(s.rotation), "capW=" + to_string(s.cap_w), "capH=" + to_string(s.cap_h),
                            "displayId=" + to_string(s.display_id));
    out += " win=" + decimal(g.window[0]) + "," + decimal(g.window[1]) + "," + decimal(g.window[2]) + "," +
           decimal(g.window[3]);
    out += " real=" + to_string(g.real[0]) + "x" + to_string(g.real[1]);
    if (g.source) out += " src=" + *g.source;
    if (g.resource_orientation) out += " res=" + to_string(*g.resource_orientation);
    std::string degraded;
    for (const auto& item : g.degraded) degraded += (degraded.empty() ? "" : ",") + item;
    out += " degraded=" + (degraded.empty() ? std::string("none") : degraded);
    return out;
}

}  // namespace vokta::testing::phone_app
