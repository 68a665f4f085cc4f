#include "desktop/runtime_engine/fingers/testing/recording_touch_sink.hpp"

#include <chrono>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

namespace vokta::runtime_engine::fingers::testing {

void RecordingTouchSink::submit_touch(std::span<const std::uint8_t> bytes) {
    Bytes report(bytes.begin(), bytes.end());
    SinkCall call;
    call.kind = SinkCallKind::touch;
    call.report = std::move(report);
    calls_.push_back(std::move(call));
}

void RecordingTouchSink::on_ios_failure(std::optional<std::uint64_t> generation) {
    SinkCall call;
    call.kind = SinkCallKind::ios_failure;
    call.failure_generation = generation;
    calls_.push_back(std::move(call));
}

void RecordingTouchSink::ios_output_summary(const json::Value& fields) {
    SinkCall call;
    call.kind = SinkCallKind::summary;
    call.summary = fields;
    calls_.push_back(std::move(call));
}

std::expected<std::uint64_t, std::string> RecordingTouchSink::session_probe() {
    SinkCall call;
    call.kind = SinkCallKind::probe;
    calls_.push_back(std::move(call));
    if (!probes_.empty()) {
        std::expected<std::uint64_t, std::string> answer = std::move(probes_.front());
        probes_.pop_front();
        return answer;
    }
    return probe_;
}

engine_bridge::IosSubmitOutcome RecordingTouchSink::submit_ios(std::span<const std::uint8_t> bytes,
                                                               const engine_bridge::IosSubmission& submission) {
    Bytes report(bytes.begin(), bytes.end());
    engine_bridge::IosSubmitOutcome answer = std::optional(
        engine_bridge::HidSendReceipt{++seq_, std::chrono::steady_clock::time_point{}});
    if (!submits_.empty()) {
        answer = std::move(submits_.front());
        submits_.pop_front();
    }
    SinkCall call;
    call.kind = SinkCallKind::ios;
    call.report = std::move(report);
    call.ios = submission;
    call.outcome = answer;
    calls_.push_back(std::move(call));
    return answer;
}

namespace {

// One value per recorded call of `kind`, in call order.
template <class Projection>
auto select(const std::vector<SinkCall>& calls, SinkCallKind kind, Projection project) {
    std::vector<std::decay_t<decltype(project(calls.front()))>> out;
    for (const SinkCall& call : calls) {
        if (call.kind == kind) {
            out.push_back(project(call));
        }
    }
    return out;
}

}  // namespace

std::vector<Bytes> RecordingTouchSink::touch_reports() const {
    return select(calls_, SinkCallKind::touch, [](const SinkCall& call) { return call.report; });
}

std::vector<Bytes> RecordingTouchSink::ios_frames() const {
    return select(calls_, SinkCallKind::ios, [](const SinkCall& call) { return call.report; });
}

std::vector<engine_bridge::IosSubmission> RecordingTouchSink::ios_metas() const {
    return select(calls_, SinkCallKind::ios,
                  [](const SinkCall& call) { return call.ios.value_or(engine_bridge::IosSubmission{}); });
}

std::vector<std::optional<std::uint64_t>> RecordingTouchSink::ios_failures() const {
    return select(calls_, SinkCallKind::ios_failure, [](const SinkCall& call) { return call.failure_generation; });
}

std::vector<json::Value> RecordingTouchSink::summaries() const {
    return select(calls_, SinkCallKind::summary, [](const SinkCall& call) { return call.summary; });
}

std::size_t RecordingTouchSink::probe_count() const {
    std::size_t count = 0;
    for (const SinkCall& call : calls_) {
        count += call.kind == SinkCallKind::probe ? 1 : 0;
    }
    return count;
}

}  // namespace vokta::runtime_engine::fingers::testing
