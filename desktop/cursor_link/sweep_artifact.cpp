#include "desktop/cursor_link/sweep_artifact.hpp"

#include <cerrno>
#include <cstring>

#include <nlohmann/json.hpp>

#include "common/exception_text.hpp"

namespace vokta::cursor_link {
namespace {

constexpr std::size_t kBufferBytes = 8 * 1024;

json::Value text_or_null(const std::optional<std::string>& text) {
    return text ? json::Value(*text) : json::Value(nullptr);
}

json::Value snapshot_value(const DocumentSnapshot& document) { return document_or_null(document); }

}  // namespace

json::Value record_head(std::string_view kind) {
    json::Value out = json::Value::object();
    out["t"] = kind;
    out["schemaVersion"] = kSchemaVersion;
    out["geometryModelVersion"] = kGeometryModelVersion;
    out["verdictAlgoVersion"] = kVerdictAlgoVersion;
    return out;
}

json::Value pristine_path_json() {
    json::Value out = json::Value::object();
    out["emitPath"] = "raw_test_tap_impl->hid_session::enqueue_report";
    out["runtimeEngine"] = "bypassed";
    out["calibration"] = "absent_by_construction";
    out["hidDevices"] = "touch";
    out["pen"] = "disabled";
    return out;
}

json::Value to_json(const TapEmit& emit) {
    json::Value out = json::Value::object();
    out["xPct"] = emit.x_pct;
    out["yPct"] = emit.y_pct;
    out["xLogical"] = emit.x_logical;
    out["yLogical"] = emit.y_logical;
    out["reportDown"] = emit.report_down;
    out["epoch"] = emit.epoch;
    out["captureDisplayId"] = emit.capture_display_id;
    out["readySeq"] = emit.ready_seq;
    out["pointIndex"] = emit.point_index;
    out["atMs"] = emit.at_ms;
    return out;
}

json::Value to_json(const TapLanding& landing) {
    json::Value out = json::Value::object();
    out["rawX"] = landing.raw_x;
    out["rawY"] = landing.raw_y;
    out["x"] = landing.x;
    out["y"] = landing.y;
    out["actionMasked"] = landing.action_masked;
    out["deviceId"] = landing.device_id;
    out["source"] = landing.source;
    out["toolType"] = landing.tool_type;
    out["pointerCount"] = landing.pointer_count;
    out["eventTimeMs"] = landing.event_time_ms;
    out["downTimeMs"] = landing.down_time_ms;
    out["late"] = landing.late;
    out["atMs"] = landing.at_ms;
    return out;
}

json::Value session_record(const SweepSession& session) {
    json::Value out = record_head("session");
    out["sessionId"] = session.session_id;
    out["startedAt"] = session.started_at;
    out["appVersionPc"] = session.app_version_pc;
    out["dev"] = session.dev;
    out["dstate"] = session.dstate;
    out["protocol"] = kSelfTestProtocol;
    out["degraded"] = session.degraded;
    out["pristine"] = pristine_path_json();
    out["flags"] = session.flags;
    out["terminalError"] = text_or_null(session.terminal_error);
    out["cancelled"] = session.cancelled;
    out["routeUnavailable"] = session.route_unavailable;
    return out;
}

json::Value attempt_record(std::string_view kind, const DirectionAttempt& attempt) {
    const bool geom = kind == "geom";
    json::Value out = record_head(kind);
    out["direction"] = direction_word(attempt.direction);
    out["attempt"] = attempt.attempt;
    out["ready"] = geom && attempt.tail ? to_json(*attempt.tail) : to_json(attempt.ready);
    out["tail"] = !geom && attempt.tail ? to_json(*attempt.tail) : json::Value(nullptr);
    out["dstate"] = snapshot_value(attempt.dstate);
    out["geometry"] = attempt.geometry ? to_json(*attempt.geometry) : json::Value(nullptr);
    out["modelError"] = attempt.geometry ? json::Value(nullptr) : json::Value(attempt.geometry.error());
    return out;
}

json::Value point_record(const SweepPoint& point) {
    json::Value out = record_head("point");
    out["dir"] = direction_word(point.direction);
    out["attempt"] = point.attempt;
    out["index"] = point.index;
    out["emit"] = to_json(point.emit);
    out["land"] = point.state != LandingState::None && point.landing ? to_json(*point.landing) : json::Value(nullptr);
    out["derive"] = point.check ? to_json(*point.check) : json::Value(nullptr);
    return out;
}

json::Value relaunch_record(const RelaunchRecord& relaunch) {
    json::Value out = record_head("relaunch");
    out["reason"] = relaunch.reason;
    out["fromDisplayId"] = relaunch.from_display_id;
    out["toDisplayId"] = relaunch.to_display_id;
    out["dir"] = direction_word(relaunch.dir);
    out["planPoints"] = relaunch.plan_points;
    out["atMs"] = relaunch.at_ms;
    return out;
}

json::Value session_end_record(const SweepSession& session, const json::Value& end_document,
                               std::string_view finished_at) {
    json::Value out = record_head("sessionEnd");
    out["degraded"] = session.degraded;
    out["flags"] = session.flags;
    out["terminalError"] = text_or_null(session.terminal_error);
    out["cancelled"] = session.cancelled;
    out["routeUnavailable"] = session.route_unavailable;
    out["endDstate"] = end_document;
    out["finishedAt"] = finished_at;
    return out;
}

json::Value verdict_record(const SweepVerdict& verdict, std::string_view finished_at) {
    json::Value out = record_head("verdict");
    const json::Value body = to_json(verdict);
    for (auto member = body.begin(); member != body.end(); ++member) out[member.key()] = *member;
    out["finishedAt"] = finished_at;
    return out;
}

std::expected<SweepArtifact, std::string> SweepArtifact::create(const std::filesystem::path& path) {
    auto file = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
    if (!file->is_open()) return std::unexpected("artifact_create_failed: " + std::string(std::strerror(errno)));
    return SweepArtifact(path, std::move(file));
}

bool SweepArtifact::drain_if_full() {
    if (buffer_.size() < kBufferBytes) return true;
    return flush();
}

bool SweepArtifact::flush() {
    if (!buffer_.empty()) {
        file_->write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        buffer_.clear();
    }
    file_->flush();
    return file_->good();
}

std::expected<void, std::string> SweepArtifact::write_record(const json::Value& record) {
    std::string text;
    try {
        text = json::to_string(record);
    } catch (...) {
        return std::unexpected("artifact_encode_failed: " + common::current_exception_text());
    }
    buffer_ += text;
    if (!drain_if_full()) return std::unexpected(std::string("artifact_write_failed: the file could not be written"));
    buffer_ += '\n';
    if (!drain_if_full()) return std::unexpected(std::string("artifact_write_failed: the file could not be written"));
    return {};
}

std::expected<void, std::string> SweepArtifact::write_session(const SweepSession& session) {
    return write_record(session_record(session));
}
std::expected<void, std::string> SweepArtifact::write_attempt(std::string_view kind, const DirectionAttempt& attempt) {
    return write_record(attempt_record(kind, attempt));
}
std::expected<void, std::string> SweepArtifact::write_point(const SweepPoint& point) {
    return write_record(point_record(point));
}
std::expected<void, std::string> SweepArtifact::write_relaunch(const RelaunchRecord& relaunch) {
    return write_record(relaunch_record(relaunch));
}
std::expected<void, std::string> SweepArtifact::write_session_end(const SweepSession& session,
                                                                  const json::Value& end_document,
                                                                  std::string_view finished_at) {
    return write_record(session_end_record(session, end_document, finished_at));
}
std::expected<void, std::string> SweepArtifact::write_verdict(const SweepVerdict& verdict,
                                                              std::string_view finished_at) {
    return write_record(verdict_record(verdict, finished_at));
}

}  // namespace vokta::cursor_link
