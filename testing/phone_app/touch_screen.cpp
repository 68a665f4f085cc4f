#include "testing/phone_app/touch_screen.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>

#include <nlohmann/json.hpp>

#include "testing/hid_reports/hid_reports.hpp"
#include "testing/phone_app/raw_test_reports.hpp"

namespace vokta::testing::phone_app {

namespace {

using Clock = std::chrono::steady_clock;

std::string decimal(double value) { return report_decimal(value); }

std::uint32_t pixels(double value) { return value <= 0.0 ? 0U : static_cast<std::uint32_t>(value + 0.5); }

// The phone's uptime in milliseconds, the time base of its touch events.
std::uint64_t uptime_ms(Clock::time_point now) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    return ms < 0 ? 0U : static_cast<std::uint64_t>(ms);
}

// "displayId=N" among the request's words.
std::optional<std::int32_t> asked_display(std::string_view detail) {
    constexpr std::string_view key = "displayId=";
    while (!detail.empty()) {
        const auto blank = detail.find(' ');
        const auto word = detail.substr(0, blank);
        if (word.starts_with(key)) {
            const auto digits = word.substr(key.size());
            std::int32_t id = 0;
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
            if (error == std::errc{} && end == digits.data() + digits.size()) return id;
        }
        if (blank == std::string_view::npos) break;
        detail.remove_prefix(blank + 1);
    }
    return std::nullopt;
}

ScreenOutput report(std::string name, std::string args) {
    return {ScreenOutput::Kind::Report, std::move(name), std::move(args)};
}

}  // namespace

TouchScreen::TouchScreen(TouchScreenScript script) : script_(std::move(script)), display_id_(script_.display_id) {}

void TouchScreen::set_script(TouchScreenScript script) {
    const bool moved = script.display_id != script_.display_id;
    script_ = std::move(script);
    if (moved) display_id_ = script_.display_id;
}

bool TouchScreen::dark() const {
    return std::find(script_.dark_displays.begin(), script_.dark_displays.end(), display_id_) !=
           script_.dark_displays.end();
}

std::string TouchScreen::display_state_document() const {
    const auto& g = script_.geometry;
    const PanelSize screen = screen_size(g, direction_);
    const auto rotation = std::to_string(screen_rotation(g, direction_));
    std::string out = "{\"topologyEpoch\":" + std::to_string(epoch_);
    out += ",\"topologyKind\":" + nlohmann::json(script_.topology_kind).dump();
    out += ",\"deviceModel\":" + nlohmann::json(script_.device_model).dump();
    out += ",\"nativeWidth\":" + decimal(g.panel.w) + ",\"nativeHeight\":" + decimal(g.panel.h);
    out += ",\"effectiveSizeTrust\":\"trusted\"";
    out += ",\"effectiveLogicalWidth\":" + decimal(screen.w) + ",\"effectiveLogicalHeight\":" + decimal(screen.h);
    out += ",\"defaultDisplay\":{\"displayId\":0,\"rotation\":" + rotation + ",\"logicalWidth\":" + decimal(screen.w) +
           ",\"logicalHeight\":" + decimal(screen.h) + "}";
    if (script_.target_display_id) out += ",\"targetDisplayId\":" + std::to_string(*script_.target_display_id);
    if (!script_.extra_members.empty()) out += "," + script_.extra_members;
    return out + "}";
}

std::string TouchScreen::geometry_args() const {
    const PanelSize screen = screen_size(script_.geometry, direction_);
    RawTestGeometry g;
    g.surface = {
        direction_word(direction_), pixels(screen.w), pixels(screen.h), screen_rotation(script_.geometry, direction_),
        pixels(screen.w),           pixels(screen.h), display_id_};
    g.window = script_.window.value_or(std::array<double, 4>{0.0, 0.0, screen.w, screen.h});
    g.real = {pixels(screen.w), pixels(screen.h)};
    g.degraded = script_.degraded;
    return raw_test_geometry_args(g);
}

std::string TouchScreen::legacy_ready_args() const {
    const PanelSize screen = screen_size(script_.geometry, direction_);
    return raw_test_ready_args({direction_word(direction_), pixels(screen.w), pixels(screen.h),
                                screen_rotation(script_.geometry, direction_), pixels(screen.w), pixels(screen.h),
                                display_id_});
}

std::vector<ScreenOutput> TouchScreen::rotated(const std::string& detail) {
    const auto direction = direction_from_word(detail);
    if (!direction) return {};
    direction_ = *direction;
    std::vector<ScreenOutput> out;
    if (script_.state_on_rotation) out.push_back({ScreenOutput::Kind::DisplayState, {}, display_state_document()});
    if (script_.ready == ReadyForm::Current) out.push_back(report("RAW_TEST_READY2", geometry_args()));
    if (script_.ready == ReadyForm::Legacy) out.push_back(report("RAW_TEST_READY", legacy_ready_args()));
    return out;
}

std::vector<ScreenOutput> TouchScreen::relaunched(const std::string& detail) {
    const auto to = script_.relaunch_to ? script_.relaunch_to : asked_display(detail);
    if (!to) return {};
    display_id_ = *to;
    ++epoch_;
    return {{ScreenOutput::Kind::DisplayState, {}, display_state_document()}};
}

std::vector<ScreenOutput> TouchScreen::on_request(const CalRequest& request, Clock::time_point) {
    if (request.name == "END") {
        session_id_.reset();
        pending_.clear();
        return {};
    }
    session_id_ = request.session_id;
    if (request.name == "SET_ROTATION") return rotated(request.detail);
    if (request.name == "RELAUNCH") return relaunched(request.detail);
    if (request.name == "GEOM_PROBE" && script_.answer_geom_probe) return {report("RAW_TEST_GEOM", geometry_args())};
    return {};
}

std::vector<ScreenOutput> TouchScreen::on_report(std::span<const std::uint8_t> bytes, Clock::time_point now) {
    const auto point = hid_reports::decode_touch(bytes);
    if (!point) return {};
    const std::size_t paths_before = contacts_.paths().size();
    contacts_.feed(*point);
    if (contacts_.paths().size() == paths_before) return {};  // a move or a lift, no new touch-down

    TouchRecord touch{now, *point, direction_, display_id_, std::nullopt, false};
    if (!dark()) touch.landed = land_touch(script_.geometry, direction_, point->x, point->y);
    std::vector<ScreenOutput> out;
    if (session_id_ && touch.landed) {
        const auto window = script_.window.value_or(std::array<double, 4>{});
        RawTestHit hit;
        hit.target = direction_word(direction_);
        hit.pointer_count = std::max<std::uint32_t>(point->contacts_down, 1);
        hit.raw_x = touch.landed->x;
        hit.raw_y = touch.landed->y;
        hit.x = touch.landed->x - window[0];
        hit.y = touch.landed->y - window[1];
        hit.event_time_ms = hit.down_time_ms = uptime_ms(now);
        touch.reported = true;
        const auto scripted = script_.touch_delays.find(touches_.size());
        const auto delay = scripted == script_.touch_delays.end() ? script_.hit_delay : scripted->second;
        if (delay.count() > 0) {
            pending_.push_back({now + delay, raw_test_hit_args(hit)});
        } else {
            out.push_back(report("RAW_TEST_HIT", raw_test_hit_args(hit)));
        }
    }
    touches_.push_back(touch);
    if (session_id_ && script_.error && touches_.size() == script_.error->after_downs) {
        out.push_back(report("ERROR", script_.error->args));
    }
    return out;
}

std::vector<ScreenOutput> TouchScreen::due(Clock::time_point now) {
    std::vector<ScreenOutput> out;
    const auto first_later = std::stable_partition(pending_.begin(), pending_.end(),
                                                   [&](const PendingHit& hit) { return hit.due <= now; });
    for (auto it = pending_.begin(); it != first_later; ++it)
        out.push_back(report("RAW_TEST_HIT", std::move(it->args)));
    pending_.erase(pending_.begin(), first_later);
    return out;
}

}  // namespace vokta::testing::phone_app
