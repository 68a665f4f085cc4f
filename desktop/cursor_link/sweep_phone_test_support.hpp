#pragma once
// The phone app double's simulated touch screen driven by the sweep on a fake clock: the
// sweep's requests and touch reports reach the screen in-process, its answers come back as the
// calibration records the desktop makes of them, and time moves only while the sweep waits.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/cursor_link/cal_reports.hpp"
#include "desktop/cursor_link/link_test_support.hpp"
#include "desktop/cursor_link/report_words.hpp"
#include "desktop/cursor_link/sweep_run.hpp"
#include "testing/phone_app/touch_screen.hpp"

namespace vokta::cursor_link::testing {

using namespace std::chrono_literals;
namespace screen = vokta::testing::phone_app;

inline constexpr std::string_view kSweepSessionId = "0123456789abcdef0123456789abcdef";

struct PhoneScript {
    screen::TouchScreenScript screen{};
    // The one point whose touch-down the phone reports 400 ms late.
    std::optional<std::pair<SweepDirection, std::uint64_t>> late_point;
    // Called after each tap, on the sweep thread.
    std::function<void(SweepDirection, std::uint64_t index)> on_tap;
};

class ScriptedPhone {
public:
    ScriptedPhone(LinkRig& rig, PhoneScript script) : rig_(rig), script_(std::move(script)), screen_(script_.screen) {}

    // A raw test in self-test mode begun with the phone: its display state first, then BEGIN.
    void begin(std::optional<std::filesystem::path> log_path = std::nullopt) {
        deliver({{screen::ScreenOutput::Kind::DisplayState, {}, screen_.display_state_document()}});
        RawTestSession session;
        session.session_id = std::string(kSweepSessionId);
        session.started = rig_.clock.now();
        session.self_test = true;
        session.log_path = std::move(log_path);
        *rig_.state->raw_test.lock() = session;
        request("BEGIN", "ruzadi_raw_test self_test_v2 displayId=0");
    }

    SweepPorts ports() {
        SweepPorts p;
        p.clock = &rig_.clock;
        p.wall_clock = &wall_;
        p.receive = [this](SweepInbox& inbox, Instant deadline) { return receive(inbox, deadline); };
        p.pause = [this](const std::atomic<bool>& flag, std::chrono::milliseconds span) {
            for (auto left = span; left > 0ms && !flag.load(); left -= 10ms) rig_.clock.advance(std::min(left, 10ms));
            return flag.load();
        };
        p.set_orientation = [this](std::string_view word) -> std::expected<void, std::string> {
            request("SET_ROTATION", word);
            return {};
        };
        p.tap = [this](double x, double y, std::uint64_t index) { return tap(x, y, index); };
        p.cal_request = [this](std::string_view name, std::string_view detail) -> std::expected<void, std::string> {
            request(name, detail);
            return {};
        };
        p.end_raw_test = [this] {
            request("END", "raw_test_closed");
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
    // The requests the phone took, as "NAME detail".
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
    // The screen is used from the sweep thread only, once the sweep runs.
    void request(std::string_view name, std::string_view detail) {
        {
            const std::scoped_lock lock(mutex_);
            requests_.push_back(std::string(name) + (detail.empty() ? "" : " ") + std::string(detail));
        }
        const screen::CalRequest request{std::string(kSweepSessionId), ++seq_, std::string(name), std::string(detail),
                                         1};
        deliver(screen_.on_request(request, rig_.clock.now()));
    }

    // What the desktop's calibration handler makes of each answer, handed on as it does.
    void deliver(const std::vector<screen::ScreenOutput>& outputs) {
        for (const auto& out : outputs) {
            if (out.kind == screen::ScreenOutput::Kind::DisplayState) {
                auto document = std::make_shared<const json::Value>(json::parse(out.text).value());
                const auto epoch = document->value("topologyEpoch", std::uint64_t{0});
                rig_.state->lock()->display.display_state_doc = DisplayStateDoc{
                    std::move(document), epoch, std::make_shared<const std::string>(out.text)};
                continue;
            }
            const std::uint32_t seq = ++phone_seq_;
            std::optional<CalRecord> record;
            if (out.name == "ERROR") {
                const auto blank = out.text.find(' ');
                record = CalRecord{CalRawTestError{std::string(kSweepSessionId), out.text.substr(0, blank),
                                                   blank == std::string::npos ? "" : out.text.substr(blank + 1),
                                                   out.text}};
            } else if (out.name == "RAW_TEST_HIT") {
                if (auto hit = parse_raw_test_hit(split_words(out.text), kSweepSessionId)) record = CalRecord{*hit};
            } else if (out.name == "RAW_TEST_READY") {
                if (auto ready = parse_raw_test_ready(split_words(out.text), kSweepSessionId, seq, out.text)) {
                    record = CalRecord{*ready};
                }
            } else {
                record = parse_raw_test_geometry(out.name, kSweepSessionId, out.text, seq);
            }
            ASSERT_TRUE(record) << out.name << " " << out.text;
            forward_to_sweep(*rig_.state, *record);
        }
    }

    std::expected<TapEmit, std::string> tap(double x, double y, std::uint64_t index) {
        TapEmit emit;
        emit.x_pct = x;
        emit.y_pct = y;
        emit.point_index = index;
        emit.x_logical = logical_coordinate(x);
        emit.y_logical = logical_coordinate(y);
        emit.report_down = touch_report(true, emit.x_logical, emit.y_logical);
        emit.at_ms = sweep_ms_since(rig_.state->raw_test.lock()->value().started, rig_.clock.now());
        const auto direction = static_cast<SweepDirection>(screen_.direction());
        const bool late = script_.late_point == std::pair{direction, index};
        if (late) {
            auto slow = script_.screen;
            slow.hit_delay = 400ms;
            screen_.set_script(slow);
        }
        deliver(screen_.on_report(emit.report_down, rig_.clock.now()));
        if (late) screen_.set_script(script_.screen);
        rig_.clock.advance(35ms);
        deliver(screen_.on_report(touch_report(false, emit.x_logical, emit.y_logical), rig_.clock.now()));
        if (script_.on_tap) script_.on_tap(direction, index);
        return emit;
    }

    std::optional<CalRecord> receive(SweepInbox& inbox, Instant deadline) {
        const bool waits = deadline > rig_.clock.now();
        while (true) {
            deliver(screen_.due(rig_.clock.now()));
            if (auto record = inbox.try_pop()) return record;
            if (inbox.closed() || rig_.clock.now() >= deadline) break;
            rig_.clock.advance(std::min<Instant::duration>(5ms, deadline - rig_.clock.now()));
        }
        // The sweep's own steps after a wait ran out take a moment; what falls due meanwhile is
        // waiting when it looks next.
        for (int step = 0; waits && step < 12 && inbox.size() == 0; ++step) {
            rig_.clock.advance(5ms);
            deliver(screen_.due(rig_.clock.now()));
        }
        return std::nullopt;
    }

    LinkRig& rig_;
    const PhoneScript script_;
    screen::TouchScreen screen_;
    vokta::testing::FakeWallClock wall_{std::chrono::sys_days(std::chrono::year{2026} / 3 / 4) + 5h + 6min + 7s};
    std::uint32_t seq_ = 0;
    std::uint32_t phone_seq_ = 0;
    std::mutex mutex_;  // guards the records below
    std::vector<std::string> requests_;
    std::vector<std::string> logs_;
    std::vector<Event> events_;
    int ended_ = 0;
};

}  // namespace vokta::cursor_link::testing
