#pragma once
// A scripted phone for the sweep on a fake clock: it answers the sweep's requests with the
// reports a phone app sends (readiness, touch-downs, geometry), scheduled at phone-like delays,
// and moves the clock only when the sweep waits. Its touch screen is a panel mounted at a
// quarter turn of its own, read through the screen rotation of each direction.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/cursor_link/link_test_support.hpp"
#include "desktop/cursor_link/sweep_run.hpp"

namespace vokta::cursor_link::testing {

using namespace std::chrono_literals;

struct Surface {
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    std::uint16_t rotation = 0;
};

struct PhoneScript {
    // The test surface in portrait, landscape and reverse landscape.
    std::array<Surface, 3> surfaces{Surface{1080, 2400, 0}, Surface{2400, 1080, 90}, Surface{2400, 1080, 270}};
    // Clockwise quarter turns, in degrees, of the panel against the display's natural orientation.
    int panel_turn = 0;
    bool answers_ready = true;
    bool legacy = false;
    bool answers_probe = true;
    bool lands = true;
    bool lands_after_relaunch = true;
    std::chrono::milliseconds hit_delay = 30ms;
    // The one point whose touch-down the phone reports late, just after its window closed.
    std::optional<std::pair<SweepDirection, std::uint64_t>> late_point;
    // After this point's touch-down the phone reports a capture error.
    std::optional<std::pair<SweepDirection, std::uint64_t>> error_after;
    // Called after each tap, on the sweep thread.
    std::function<void(SweepDirection, std::uint64_t index)> on_tap;
};

// Where the panel's (u, v) shows on a surface: turned clockwise by the panel's turn and the
// screen's rotation, then scaled to the surface.
inline std::array<double, 2> panel_to_surface(double u, double v, int degrees, const Surface& s) {
    for (int turns = ((degrees % 360) + 360) % 360 / 90; turns > 0; --turns) {
        const double turned_u = v;
        v = 1 - u;
        u = turned_u;
    }
    return {u * s.w, v * s.h};
}

class ScriptedPhone {
public:
    ScriptedPhone(LinkRig& rig, PhoneScript script) : rig_(rig), script_(std::move(script)) {}

    SweepPorts ports() {
        SweepPorts p;
        p.clock = &rig_.clock;
        p.wall_clock = &wall_;
        p.receive = [this](SweepInbox& inbox, Instant deadline) { return receive(inbox, deadline); };
        p.pause = [this](const std::atomic<bool>& flag, std::chrono::milliseconds span) {
            if (!flag.load()) rig_.clock.advance(span);
            return flag.load();
        };
        p.set_orientation = [this](std::string_view word) -> std::expected<void, std::string> {
            note("SET_ROTATION " + std::string(word));
            const std::scoped_lock lock(mutex_);
            direction_ = direction_of(word);
            if (script_.answers_ready) schedule(100ms, ready_record(false), false);
            return {};
        };
        p.tap = [this](double x, double y, std::uint64_t index) { return tap(x, y, index); };
        p.cal_request = [this](std::string_view name, std::string_view detail) -> std::expected<void, std::string> {
            note(std::string(name) + " " + std::string(detail));
            const std::scoped_lock lock(mutex_);
            if (name == "GEOM_PROBE" && script_.answers_probe) schedule(50ms, ready_record(true), false);
            if (name == "RELAUNCH") relaunched_ = true;
            return {};
        };
        p.end_raw_test = [this] {
            rig_.state->raw_test.lock()->reset();
            const std::scoped_lock lock(mutex_);
            ++ended_;
        };
        p.emit = [this](std::string_view event, std::string payload) {
            const std::scoped_lock lock(mutex_);
            events_.push_back({std::string(event), std::move(payload)});
        };
        p.log = [this](std::string_view tag, std::string_view text) {
            const std::scoped_lock lock(mutex_);
            logs_.push_back("[" + std::string(tag) + "] " + std::string(text));
        };
        p.app_version = "0.10.3100";
        return p;
    }

    struct Event {
        std::string event;
        std::string payload;
    };
    std::vector<Event> events() {
        const std::scoped_lock lock(mutex_);
        return events_;
    }
    std::vector<json::Value> progress() {
        std::vector<json::Value> out;
        for (const auto& e : events()) {
            if (e.event == kSweepProgressEvent) out.push_back(json::parse(e.payload).value());
        }
        return out;
    }
    std::vector<std::string> done_payloads() {
        std::vector<std::string> out;
        for (const auto& e : events()) {
            if (e.event == kSweepDoneEvent) out.push_back(e.payload);
        }
        return out;
    }
    std::vector<std::string> requests() {
        const std::scoped_lock lock(mutex_);
        return requests_;
    }
    std::vector<std::string> logs() {
        const std::scoped_lock lock(mutex_);
        return logs_;
    }
    int ended() {
        const std::scoped_lock lock(mutex_);
        return ended_;
    }

private:
    struct Pending {
        Instant due;
        CalRecord record;
        bool after_window = false;
    };

    static SweepDirection direction_of(std::string_view word) {
        if (word == "landscape") return SweepDirection::Landscape;
        if (word == "reverseLandscape") return SweepDirection::ReverseLandscape;
        return SweepDirection::Portrait;
    }

    void note(std::string request) {
        const std::scoped_lock lock(mutex_);
        requests_.push_back(std::move(request));
    }

    // Under the lock.
    void schedule(std::chrono::milliseconds delay, CalRecord record, bool after_window) {
        pending_.push_back({rig_.clock.now() + delay, std::move(record), after_window});
        std::ranges::stable_sort(pending_, {}, &Pending::due);
    }

    // Under the lock.
    CalRecord ready_record(bool tail) {
        const Surface& s = script_.surfaces[static_cast<std::size_t>(direction_)];
        RawTestDisplay display{"sid", std::string(direction_word(direction_)), s.w, s.h, s.rotation, s.w, s.h, 0};
        if (script_.legacy && !tail) return CalRecord{CalRawTestReady{display, "legacy words", ++seq_}};
        RawTestGeometry g;
        g.display = display;
        g.window_bounds = {0, 0, static_cast<double>(s.w), static_cast<double>(s.h)};
        g.real_metrics = {s.w, s.h};
        g.selected_source = "surface";
        g.raw = tail ? "tail" : "ready";
        g.ready_seq = ++seq_;
        if (tail) return CalRecord{CalRawTestGeom{g}};
        return CalRecord{CalRawTestReady2{g}};
    }

    std::expected<TapEmit, std::string> tap(double x, double y, std::uint64_t index) {
        const Instant started = rig_.state->raw_test.lock()->value().started;
        TapEmit emit;
        emit.x_pct = x;
        emit.y_pct = y;
        emit.point_index = index;
        emit.x_logical = logical_coordinate(x);
        emit.y_logical = logical_coordinate(y);
        emit.report_down = touch_report(true, emit.x_logical, emit.y_logical);
        emit.at_ms = sweep_ms_since(started, rig_.clock.now());
        SweepDirection direction{};
        {
            const std::scoped_lock lock(mutex_);
            direction = direction_;
            const bool lands = relaunched_ ? script_.lands_after_relaunch : script_.lands;
            const Surface& s = script_.surfaces[static_cast<std::size_t>(direction_)];
            const auto [raw_x, raw_y] = panel_to_surface(x / 100, y / 100, script_.panel_turn + s.rotation, s);
            CalRawTestHit hit{"sid", std::string(direction_word(direction_)), 0, 7, 4098, 1, 1,
                              raw_x, raw_y, raw_x, raw_y, 5000 + emit.at_ms, 5000 + emit.at_ms};
            const bool late = script_.late_point == std::pair{direction_, index};
            if (lands) schedule(late ? 400ms : script_.hit_delay, CalRecord{hit}, late);
            if (script_.error_after == std::pair{direction_, index}) {
                schedule(script_.hit_delay + 10ms, CalRecord{CalRawTestError{"sid", "timeout", "", "abc"}}, false);
            }
        }
        if (script_.on_tap) script_.on_tap(direction, index);
        return emit;
    }

    std::optional<CalRecord> receive(SweepInbox& inbox, Instant deadline) {
        while (true) {
            if (auto record = inbox.try_pop()) return record;
            const std::scoped_lock lock(mutex_);
            if (!pending_.empty() && pending_.front().due <= deadline) {
                if (pending_.front().due > rig_.clock.now()) rig_.clock.set(pending_.front().due);
                (void)inbox.push(std::move(pending_.front().record), common::Delivery::MustDeliver);
                pending_.erase(pending_.begin());
                continue;
            }
            if (rig_.clock.now() < deadline) rig_.clock.set(deadline);
            // A report the phone sends just after a window closed is waiting when the sweep looks next.
            const auto late = std::ranges::find_if(pending_, [&](const Pending& p) {
                return p.after_window && p.due <= deadline + 100ms;
            });
            if (late != pending_.end()) {
                rig_.clock.set(late->due);
                (void)inbox.push(std::move(late->record), common::Delivery::MustDeliver);
                pending_.erase(late);
            }
            return std::nullopt;
        }
    }

    LinkRig& rig_;
    PhoneScript script_;
    vokta::testing::FakeWallClock wall_{std::chrono::sys_days(std::chrono::year{2026} / 3 / 4) + 5h + 6min + 7s};
    std::mutex mutex_;  // guards everything below; never held while the sweep runs a step
    SweepDirection direction_ = SweepDirection::Portrait;
    std::vector<Pending> pending_;
    std::vector<std::string> requests_;
    std::vector<std::string> logs_;
    std::vector<Event> events_;
    std::uint32_t seq_ = 0;
    bool relaunched_ = false;
    int ended_ = 0;
};

}  // namespace vokta::cursor_link::testing
