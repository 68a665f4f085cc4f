#include "desktop/cursor_link/raw_test_run.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "common/json/decode.hpp"
#include "common/json/number_text.hpp"
#include "common/utf8.hpp"
#include "desktop/cursor_link/calibration_log.hpp"
#include "desktop/cursor_link/calibration_requests.hpp"
#include "platform/atomic_wait.hpp"
#include "platform/uuid.hpp"

#include <nlohmann/json.hpp>

namespace vokta::cursor_link {
namespace {

constexpr auto kTapHold = std::chrono::milliseconds(35);

std::expected<std::string, std::string> new_session_id(CursorLink& link) {
    auto uuid = platform::uuid_v4(*link.files().random);
    if (!uuid) return std::unexpected("random_source_failed: " + uuid.error().text);
    std::string id = std::move(*uuid);
    std::erase(id, '-');
    return id;
}

std::string compact(const std::shared_ptr<const json::Value>& document) {
    return document ? json::to_string(*document) : std::string("null");
}

// Ends the calibration session and wakes whoever waits on it.
void close_cal_session(CursorLinkState& state) {
    state.lock()->cal_session.reset();
    state.cal_wake.fetch_add(1);
    platform::wake_all(state.cal_wake);
}

void log_transport(CursorLink& link, std::string_view phase) {
    const RawTestServices& services = link.services().raw_test;
    if (services.describe_transport) link.cal_log("PC", services.describe_transport());
    if (services.write_run_snapshot) {
        if (auto line = services.write_run_snapshot(phase)) session_log_line(link.state(), *line);
    }
}

json::Value optional_text(const std::optional<std::string>& text) {
    return text ? json::Value(*text) : json::Value(nullptr);
}

}  // namespace

json::Value status_value(const RawTestStatus& status) {
    json::Value out = json::Value::object();
    out["active"] = status.active;
    out["sessionId"] = optional_text(status.session_id);
    out["orientation"] = optional_text(status.orientation);
    out["logPath"] = optional_text(status.log_path);
    return out;
}

json::Value status_value_sorted(const RawTestStatus& status) {
    json::Value out = status_value(status);
    json::sort_keys(out);
    return out;
}

std::uint32_t logical_coordinate(double pct) {
    const double scaled = std::round(pct / 100.0 * 32767.0);
    return static_cast<std::uint32_t>(std::clamp(scaled, 0.0, 32767.0));
}

TouchReport touch_report(bool down, std::uint32_t x, std::uint32_t y) {
    TouchReport report{};
    report[0] = down ? 0x01 : 0x00;
    for (int i = 0; i < 4; ++i) {
        report[2 + i] = static_cast<std::uint8_t>(x >> (8 * i));
        report[6 + i] = static_cast<std::uint8_t>(y >> (8 * i));
    }
    report[10] = down ? 0x01 : 0x00;
    return report;
}

std::string percent_text(double value) {
    std::string text = json::detail::plain_float(value);
    if (text.ends_with(".0")) text.resize(text.size() - 2);
    return text;
}

std::string report_text(const TouchReport& report) {
    std::string out = "[";
    for (std::size_t i = 0; i < report.size(); ++i) {
        if (i != 0) out += ", ";
        out += std::to_string(report[i]);
    }
    return out + "]";
}

bool is_orientation_word(std::string_view word) {
    return word == "portrait" || word == "landscape" || word == "reverseLandscape";
}

std::int32_t raw_test_display_id(const json::Value* document) {
    if (document == nullptr || !document->is_object()) return 0;
    const auto kind = document->find("topologyKind");
    if (kind == document->end() || !kind->is_string()) return 0;
    const auto& word = kind->get_ref<const std::string&>();
    if (word != "external_unknown" && word != "desktop") return 0;
    const auto id = document->find("targetDisplayId");
    if (id == document->end() || !id->is_number_integer()) return 0;
    if (id->is_number_unsigned()) {
        const auto value = id->get<std::uint64_t>();
        return value <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
                   ? static_cast<std::int32_t>(value)
                   : 0;
    }
    const auto value = id->get<std::int64_t>();
    return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max()
               ? static_cast<std::int32_t>(value)
               : 0;
}

std::expected<RawTestStatus, std::string> raw_test_begin(CursorLink& link, bool self_test) {
    CursorLinkState& state = link.state();
    const RawTestServices& services = link.services().raw_test;
    if (state.raw_test.lock()->has_value()) return std::unexpected(std::string("raw_test_already_active"));
    if (self_test && !(services.hid_owned_by && services.hid_owned_by(kSelfTestOwner))) {
        const bool running = services.hid_active && services.hid_active();
        return std::unexpected(std::string(running ? "mapping_run_active" : "self_test_hid_not_owned"));
    }
    auto session_id = new_session_id(link);
    if (!session_id) return std::unexpected(session_id.error());

    std::shared_ptr<const json::Value> document;
    std::string device_text = "null";
    std::int32_t display_id = 0;
    {
        auto fields = state.lock();
        if (!fields->peer) return std::unexpected(std::string("no_peer"));
        if (fields->cal_session) return std::unexpected(std::string("cal_session_already_running"));
        if (fields->display.display_state_doc) document = fields->display.display_state_doc->document;
        if (!document && self_test) return std::unexpected(std::string("display_state_unavailable"));
        display_id = raw_test_display_id(document.get());
        if (fields->display.device_document) {
            device_text = json::to_string(*fields->display.device_document);
        } else if (fields->display.device) {
            device_text = json::to_string(json::encode(*fields->display.device));
        }
        fields->cal_session = CalSession{*session_id, {}, {}, 0};
    }

    auto opened = open_raw_test_log(link.files().app_data_dir, *session_id, *link.services().clock,
                                    *link.services().wall_clock);
    std::optional<std::filesystem::path> log_path;
    {
        auto log = state.session_log.lock();
        *log = opened ? opened->writer : nullptr;
    }
    if (opened) log_path = opened->path;
    link.cal_log("PC", "=== raw test session " + *session_id + " begin ===");
    {
        RawTestSession session;
        session.session_id = *session_id;
        session.log_path = log_path;
        session.started = link.now();
        session.display_id = display_id;
        session.ready_display_id = display_id;
        session.self_test = self_test;
        *state.raw_test.lock() = std::move(session);
    }
    log_transport(link, "session_start");
    session_log_line(state, "DEV raw=" + device_text);
    session_log_line(state, "DSTATE reason=session_start raw=" + compact(document));

    const std::string detail = self_test ? "ruzadi_raw_test self_test_v2 displayId=" + std::to_string(display_id)
                                         : "ruzadi_raw_test";
    auto begun = send_cal_request(link, "BEGIN", detail);
    if (!begun) {
        close_cal_session(state);
        state.raw_test.lock()->reset();
        state.end_session_log();
        return std::unexpected(begun.error());
    }
    link.cal_log("PC", "raw test active calibration=disabled transform=identity hidDevices=touch pen=disabled");
    return raw_test_snapshot(state);
}

std::expected<void, std::string> raw_test_end(CursorLink& link) {
    CursorLinkState& state = link.state();
    if (!state.raw_test.lock()->has_value()) return {};
    link.cal_log("PC", "raw test END requested");
    {
        // A running sweep stops before its next point and judges what it has.
        const auto sweep = state.sweep_inbox.lock();
        if (sweep->has_value() && (*sweep)->cancel) (*sweep)->cancel->store(true);
    }
    std::shared_ptr<const json::Value> document;
    {
        const auto fields = state.lock();
        if (fields->display.display_state_doc) document = fields->display.display_state_doc->document;
    }
    if (document) session_log_line(state, "DSTATE reason=session_end raw=" + compact(document));
    log_transport(link, "session_end");
    auto ended = send_cal_request(link, "END", "raw_test_closed");
    close_cal_session(state);
    state.raw_test.lock()->reset();
    state.end_session_log();
    state.stop_hid_session();
    if (!ended) return std::unexpected(ended.error());
    return {};
}

std::expected<TapEmit, std::string> raw_test_tap(CursorLink& link, double x_pct, double y_pct,
                                                 std::uint64_t point_index) {
    const auto in_range = [](double v) { return std::isfinite(v) && v >= 0.0 && v <= 100.0; };
    if (!in_range(x_pct) || !in_range(y_pct)) return std::unexpected(std::string("raw_test_point_invalid"));
    CursorLinkState& state = link.state();
    TapEmit emit;
    std::string orientation;
    {
        const auto session = state.raw_test.lock();
        if (!session->has_value()) return std::unexpected(std::string("raw_test_not_active"));
        const RawTestSession& s = **session;
        orientation = s.orientation;
        emit.ready_seq = s.ready_seq;
        emit.capture_display_id = s.ready_display_id;
        const auto now = link.now();
        emit.at_ms = now > s.started
                         ? static_cast<std::uint64_t>(
                               std::chrono::duration_cast<std::chrono::milliseconds>(now - s.started).count())
                         : 0;
    }
    {
        const auto fields = state.lock();
        if (fields->display.display_state_doc) emit.epoch = fields->display.display_state_doc->topology_epoch;
    }
    emit.x_pct = x_pct;
    emit.y_pct = y_pct;
    emit.point_index = point_index;
    emit.x_logical = logical_coordinate(x_pct);
    emit.y_logical = logical_coordinate(y_pct);
    emit.report_down = touch_report(true, emit.x_logical, emit.y_logical);
    const TouchReport up = touch_report(false, emit.x_logical, emit.y_logical);

    const std::string middle = "target=" + orientation + " bPct=" + percent_text(x_pct) + "," + percent_text(y_pct) +
                               " logical=" + std::to_string(emit.x_logical) + "," + std::to_string(emit.y_logical) +
                               " epoch=" + std::to_string(emit.epoch) +
                               " captureDisplayId=" + std::to_string(emit.capture_display_id) +
                               " readySeq=" + std::to_string(emit.ready_seq) +
                               " pointIndex=" + std::to_string(point_index) + " report=";
    const auto& send = link.services().raw_test.send_report;
    const auto send_one = [&](const TouchReport& report) -> std::expected<void, std::string> {
        if (!send) return std::unexpected(std::string("session_not_running"));
        return send(kTouchHidId, report);
    };
    link.cal_log("PC", "raw inject DOWN " + middle + report_text(emit.report_down));
    if (auto sent = send_one(emit.report_down); !sent) return std::unexpected(sent.error());
    std::this_thread::sleep_for(kTapHold);
    link.cal_log("PC", "raw inject UP " + middle + report_text(up));
    if (auto sent = send_one(up); !sent) {
        // Once more: an up report lost would leave the contact down on the phone.
        if (auto again = send_one(up); !again) return std::unexpected(again.error());
    }
    return emit;
}

std::expected<void, std::string> raw_test_set_orientation(CursorLink& link, std::string_view target) {
    if (!is_orientation_word(target)) return std::unexpected(std::string("raw_test_orientation_invalid"));
    CursorLinkState& state = link.state();
    if (!state.raw_test.lock()->has_value()) return std::unexpected(std::string("raw_test_not_active"));
    link.cal_log("PC", "raw orientation request target=" + std::string(target));
    if (auto sent = send_cal_request(link, "SET_ROTATION", target); !sent) return std::unexpected(sent.error());
    auto session = state.raw_test.lock();
    if (session->has_value()) (*session)->orientation = std::string(target);
    return {};
}

RawTestStatus raw_test_snapshot(CursorLinkState& state) {
    const auto session = state.raw_test.lock();
    if (!session->has_value()) return {};
    const RawTestSession& s = **session;
    RawTestStatus status;
    status.active = true;
    status.session_id = s.session_id;
    status.orientation = s.orientation;
    if (s.log_path) status.log_path = common::decode_utf8_lossy(s.log_path->string());
    return status;
}

bool pause_unless_flag(const std::atomic<bool>& flag) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    while (true) {
        if (flag.load()) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(10)));
    }
}

}  // namespace vokta::cursor_link
