#pragma once
// A touch output sink for tests: keeps every call in order with its bytes and meta, and answers
// session_probe and submit_ios from a script, so a scenario becomes a byte-exact expectation.
//
//   auto sink = std::make_shared<RecordingTouchSink>();
//   sink->set_session(7);                       // probes answer 7 until changed
//   sink->script_submit(std::unexpected("x"));  // the next iOS submission fails with "x"
//   ... drive the finger table ...
//   EXPECT_EQ(sink->touch_reports(), (std::vector<Bytes>{{1, 0, ...}}));
#include <cstdint>
#include <deque>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/json/value.hpp"
#include "desktop/runtime_engine/engine_bridge/touch_output_sink.hpp"

namespace vokta::runtime_engine::fingers::testing {

using Bytes = std::vector<std::uint8_t>;

enum class SinkCallKind : std::uint8_t { touch, ios, ios_failure, summary, probe };

struct SinkCall {
    SinkCallKind kind = SinkCallKind::touch;
    Bytes report;                                   // touch, ios
    std::optional<engine_bridge::IosSubmission> ios;       // ios
    std::optional<engine_bridge::IosSubmitOutcome> outcome;  // ios: what the script answered
    std::optional<std::uint64_t> failure_generation;  // ios_failure
    json::Value summary;                            // summary
};

class RecordingTouchSink final : public engine_bridge::TouchOutputSink {
public:
    void submit_touch(std::span<const std::uint8_t> report) override;
    void on_ios_failure(std::optional<std::uint64_t> generation) override;
    void ios_output_summary(const json::Value& fields) override;
    std::expected<std::uint64_t, std::string> session_probe() override;
    engine_bridge::IosSubmitOutcome submit_ios(std::span<const std::uint8_t> report,
                                               const engine_bridge::IosSubmission& submission) override;

    // The standing probe answer; "session_not_running" until a session is set.
    void set_session(std::uint64_t generation) { probe_ = generation; }
    void set_probe_error(std::string error) { probe_ = std::unexpected(std::move(error)); }
    // One-shot answers, used before the standing one.
    void script_probe(std::expected<std::uint64_t, std::string> answer) { probes_.push_back(std::move(answer)); }
    // One-shot submit answers; without one a submission is accepted with the next sequence number.
    void script_submit(engine_bridge::IosSubmitOutcome answer) { submits_.push_back(std::move(answer)); }
    void script_coalesced() { script_submit(std::optional<engine_bridge::HidSendReceipt>()); }

    [[nodiscard]] const std::vector<SinkCall>& calls() const { return calls_; }
    // The bytes of every submit_touch, in order.
    [[nodiscard]] std::vector<Bytes> touch_reports() const;
    // The bytes of every submit_ios, in order.
    [[nodiscard]] std::vector<Bytes> ios_frames() const;
    [[nodiscard]] std::vector<engine_bridge::IosSubmission> ios_metas() const;
    [[nodiscard]] std::vector<std::optional<std::uint64_t>> ios_failures() const;
    [[nodiscard]] std::vector<json::Value> summaries() const;
    [[nodiscard]] std::size_t probe_count() const;
    void clear_calls() { calls_.clear(); }

private:
    std::vector<SinkCall> calls_;
    std::expected<std::uint64_t, std::string> probe_ = std::unexpected(std::string("session_not_running"));
    std::deque<std::expected<std::uint64_t, std::string>> probes_;
    std::deque<engine_bridge::IosSubmitOutcome> submits_;
    std::uint64_t seq_ = 0;
};

}  // namespace vokta::runtime_engine::fingers::testing
