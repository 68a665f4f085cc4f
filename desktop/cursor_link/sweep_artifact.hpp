#pragma once
// The mapping self-test's JSON-lines artifact: one compact record per line, each opening with
// its kind and the model versions, so that an uploaded sweep can be analysed point by point.
// Written only by the sweep thread, through an 8 KiB buffer.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "common/json/value.hpp"
#include "desktop/cursor_link/sweep_data.hpp"
#include "desktop/cursor_link/sweep_verdict.hpp"

namespace vokta::cursor_link {

struct RelaunchRecord {
    std::string reason;
    std::int32_t from_display_id = 0;
    std::int32_t to_display_id = 0;
    SweepDirection dir = SweepDirection::Portrait;
    std::uint64_t plan_points = 0;
    std::uint64_t at_ms = 0;
};

// The members a record starts with after `t`: the three model versions.
json::Value record_head(std::string_view kind);

// The nested JSON forms, shared with the final report and its text.
json::Value pristine_path_json();
json::Value to_json(const TapEmit& emit);
json::Value to_json(const TapLanding& landing);

// The records, each as the object its line holds.
json::Value session_record(const SweepSession& session);
// "ready" or "geom"; a "geom" record carries the tail report in `ready` and null in `tail`.
json::Value attempt_record(std::string_view kind, const DirectionAttempt& attempt);
json::Value point_record(const SweepPoint& point);
json::Value relaunch_record(const RelaunchRecord& relaunch);
json::Value session_end_record(const SweepSession& session, const json::Value& end_document,
                               std::string_view finished_at);
json::Value verdict_record(const SweepVerdict& verdict, std::string_view finished_at);

class SweepArtifact {
public:
    // Creates or truncates the file; "artifact_create_failed: " and the cause.
    static std::expected<SweepArtifact, std::string> create(const std::filesystem::path& path);

    // One line each: "artifact_encode_failed: " or "artifact_write_failed: " and the cause.
    std::expected<void, std::string> write_session(const SweepSession& session);
    std::expected<void, std::string> write_attempt(std::string_view kind, const DirectionAttempt& attempt);
    std::expected<void, std::string> write_point(const SweepPoint& point);
    std::expected<void, std::string> write_relaunch(const RelaunchRecord& relaunch);
    std::expected<void, std::string> write_session_end(const SweepSession& session, const json::Value& end_document,
                                                       std::string_view finished_at);
    std::expected<void, std::string> write_verdict(const SweepVerdict& verdict, std::string_view finished_at);
    // Writes out the buffer; whether that worked.
    bool flush();

    const std::filesystem::path& path() const { return path_; }

private:
    SweepArtifact(std::filesystem::path path, std::unique_ptr<std::ofstream> file)
        : path_(std::move(path)), file_(std::move(file)) {}
    std::expected<void, std::string> write_record(const json::Value& record);
    bool drain_if_full();

    std::filesystem::path path_;
    std::unique_ptr<std::ofstream> file_;
    std::string buffer_;
};

}  // namespace vokta::cursor_link
