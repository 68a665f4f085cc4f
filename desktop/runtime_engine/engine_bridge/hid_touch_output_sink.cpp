#include "desktop/runtime_engine/engine_bridge/hid_touch_output_sink.hpp"

#include <utility>

#include <nlohmann/json.hpp>

#include "common/road_stamps.hpp"

namespace vokta::runtime_engine::engine_bridge {

namespace {

constexpr std::size_t single_contact_size = 11;
constexpr std::size_t ten_contact_size = 50;
constexpr std::size_t contact_record_size = 5;
constexpr std::uint8_t contact_slots = 10;

bool traced_size(std::span<const std::uint8_t> report) {
    return report.size() == single_contact_size || report.size() == ten_contact_size;
}

}  // namespace

HidTouchOutputSink::HidTouchOutputSink(std::shared_ptr<TouchSession> session, std::shared_ptr<TouchTrace> trace,
                                       TouchActiveCallback on_touch_active, const platform::MonotonicClock& clock)
    : session_(std::move(session)),
      trace_(std::move(trace)),
      on_touch_active_(std::move(on_touch_active)),
      clock_(&clock) {}

void HidTouchOutputSink::set_mask(std::uint16_t mask) {
    const bool was_active = down_mask_ != 0;
    down_mask_ = mask;
    const bool active = mask != 0;
    if (active != was_active && on_touch_active_) {
        on_touch_active_(active);
    }
}

void HidTouchOutputSink::submit_touch(std::span<const std::uint8_t> report) {
    road_stamps::stamp(road_stamps::Hop::report_built);
    if (report.size() == single_contact_size) {
        const std::uint8_t slot = report[1];
        if (slot < contact_slots) {
            const auto bit = static_cast<std::uint16_t>(1U << slot);
            set_mask(report[0] != 0 ? static_cast<std::uint16_t>(down_mask_ | bit)
                                    : static_cast<std::uint16_t>(down_mask_ & ~bit));
        }
    } else if (report.size() == ten_contact_size) {
        std::uint16_t mask = 0;
        for (std::uint8_t slot = 0; slot < contact_slots; ++slot) {
            if ((report[slot * contact_record_size] & 1U) != 0) {
                mask = static_cast<std::uint16_t>(mask | (1U << slot));
            }
        }
        set_mask(mask);
    }

    const bool trace = trace_ && trace_->on() && traced_size(report);
    const TracedReport traced = trace ? TracedReport(report) : TracedReport();
    auto sent = session_->send_report(touch_report_kind, {report.begin(), report.end()});
    if (trace) {
        trace_report(traced, sent ? std::optional(*sent) : std::nullopt, std::nullopt);
    }
}

void HidTouchOutputSink::on_ios_failure(std::optional<std::uint64_t> generation) {
    session_->send_ios_cleanup(generation);
}

void HidTouchOutputSink::ios_output_summary(const json::Value& fields) {
    if (trace_) {
        trace_->record_event("ios_output_summary", fields);
    }
}

std::expected<std::uint64_t, std::string> HidTouchOutputSink::session_probe() { return session_->ios_submit_handle(); }

IosSubmitOutcome HidTouchOutputSink::submit_ios(std::span<const std::uint8_t> report, const IosSubmission& submission) {
    const bool trace = trace_ && trace_->on();
    const TracedReport traced = trace ? TracedReport(report) : TracedReport();
    IosSubmitOutcome outcome = session_->send_ios({report.begin(), report.end()}, submission.session_generation);
    if (trace && traced_size(report)) {
        trace_report(traced, outcome ? *outcome : std::nullopt, submission);
    }

    set_mask(outcome ? submission.down_mask : 0);

    if (trace && outcome) {
        // The per-frame case: scalars only, nothing allocated for the trace.
        trace_->record_scalar_event("touch_ios_submit",
                                    json::ScalarFields({{"sessionGeneration", submission.session_generation},
                                                        {"accepted", outcome->has_value()},
                                                        {"coalesced", !outcome->has_value()},
                                                        {"error", nullptr}}));
    } else if (trace) {
        json::Value fields = json::Value::object();
        fields["sessionGeneration"] = submission.session_generation;
        fields["accepted"] = false;
        fields["coalesced"] = false;
        fields["error"] = outcome.error();
        trace_->record_event("touch_ios_submit", fields);
    }
    return outcome;
}

void HidTouchOutputSink::trace_report(const TracedReport& report, std::optional<HidSendReceipt> receipt,
                                      std::optional<IosSubmission> ios) {
    trace_->post_touch_output({
        .at = clock_->now(),
        .ten_contact = report.size() == ten_contact_size,
        .report = report,
        .receipt = receipt,
        .ios = ios,
    });
}

}  // namespace vokta::runtime_engine::engine_bridge
