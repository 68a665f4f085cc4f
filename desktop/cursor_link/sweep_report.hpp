#pragma once
// The end of a mapping self-test sweep as the web app receives it: the verdict, the plain-text
// technical report, where the artifact and the raw-test log lie, and the files to upload first.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "common/json/value.hpp"
#include "desktop/cursor_link/sweep_data.hpp"
#include "desktop/cursor_link/sweep_verdict.hpp"

namespace vokta::cursor_link {

inline constexpr const char* kSweepDoneEvent = "vokta://mapping-self-test-done";
inline constexpr std::string_view kFallbackSummary = "检测未完成：已安全关闭检测会话";

struct SweepReport {
    std::string sweep_id;
    SweepVerdict verdict;
    std::string report_text;
    std::string artifact_path;
    std::string log_path;
    std::vector<std::string> priority;
};

// "mapping-self-test-YYYYMMDD-HHMMSS-" and the session id's first 8 characters, ".jsonl".
std::string artifact_file_name(std::chrono::system_clock::time_point now, std::string_view session_id);

std::string sweep_report_text(const SweepSession& session, const SweepVerdict& verdict,
                              const std::vector<SweepPoint>& points, const json::Value& end_document);

// The report of a sweep stopped by an error of its own: the error as its only flag and as its
// text, no paths.
SweepReport fallback_sweep_report(std::string_view sweep_id, std::string_view error);

json::Value to_json(const SweepReport& report);

}  // namespace vokta::cursor_link
