#include "desktop/cursor_link/sweep_report.hpp"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "desktop/cursor_link/sweep_artifact.hpp"

namespace vokta::cursor_link {
namespace {

// Compact JSON, or an empty text when the value cannot be written.
std::string compact_or_empty(const json::Value& value) {
    try {
        return json::to_string(value);
    } catch (...) {
        return {};
    }
}

}  // namespace

std::string artifact_file_name(std::chrono::system_clock::time_point now, std::string_view session_id) {
    const auto day = std::chrono::floor<std::chrono::days>(now);
    const std::chrono::year_month_day date(day);
    const std::chrono::hh_mm_ss time(std::chrono::floor<std::chrono::seconds>(now - day));
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02u%02u-%02d%02d%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return "mapping-self-test-" + std::string(stamp) + "-" + std::string(session_id.substr(0, 8)) + ".jsonl";
}

std::string sweep_report_text(const SweepSession& session, const SweepVerdict& verdict,
                              const std::vector<SweepPoint>& points, const json::Value& end_document) {
    std::string out = verdict.summary + "\n";
    out += "schemaVersion=" + std::to_string(kSchemaVersion) +
           " geometryModelVersion=" + std::string(kGeometryModelVersion) +
           " verdictAlgoVersion=" + std::to_string(kVerdictAlgoVersion) + "\n";
    out += "sessionId=" + session.session_id + " protocol=" + std::string(kSelfTestProtocol) +
           " pristine=" + compact_or_empty(pristine_path_json()) + "\n";
    out += verdict.technical_details + "\n\n";
    out += "device=" + compact_or_empty(session.dev) + "\n";
    out += "startDstate=" + compact_or_empty(session.dstate) + "\n";
    out += "endDstate=" + compact_or_empty(end_document) + "\n";
    for (const auto& attempt : session.attempts) {
        out += "geometry dir=" + std::string(direction_word(attempt.direction)) +
               " attempt=" + std::to_string(attempt.attempt) + " ready=" + compact_or_empty(to_json(attempt.ready)) +
               " tail=" + (attempt.tail ? compact_or_empty(to_json(*attempt.tail)) : std::string("null")) +
               " dstate=" + compact_or_empty(document_or_null(attempt.dstate)) + "\n";
    }
    out += "\npoints:\n";
    for (const auto& point : points) {
        const bool landed = point.state != LandingState::None && point.landing;
        out += std::string(direction_word(point.direction)) + " #" + std::to_string(point.index) + " emit=(" +
               percent_text(point.emit.x_pct) + "," + percent_text(point.emit.y_pct) + ") logical=(" +
               std::to_string(point.emit.x_logical) + "," + std::to_string(point.emit.y_logical) +
               ") actual=" + (landed ? compact_or_empty(to_json(*point.landing)) : std::string("null")) +
               " derive=" + (point.check ? compact_or_empty(to_json(*point.check)) : std::string("null")) + "\n";
    }
    return out;
}

SweepReport fallback_sweep_report(std::string_view sweep_id, std::string_view error) {
    SweepReport report;
    report.sweep_id = sweep_id;
    report.verdict.session = "incomplete";
    report.verdict.flags = {std::string(error)};
    report.verdict.summary = kFallbackSummary;
    report.verdict.technical_details = error;
    report.report_text = error;
    return report;
}

json::Value to_json(const SweepReport& report) {
    json::Value out = json::Value::object();
    out["sweepId"] = report.sweep_id;
    out["verdict"] = to_json(report.verdict);
    out["reportText"] = report.report_text;
    out["artifactPath"] = report.artifact_path;
    out["logPath"] = report.log_path;
    out["priority"] = report.priority;
    return out;
}

}  // namespace vokta::cursor_link
