#include "desktop/usb/hid_session/worker.hpp"

#include <chrono>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/exception_text.hpp"
#include "common/log/log.hpp"
#include "common/road_stamps.hpp"
#include "desktop/base/precise_wait/timer_lease.hpp"
#include "desktop/bridge/serial_diag/egress.hpp"
#include "desktop/diagnostics/diag_session/diag_events.hpp"
#include "desktop/diagnostics/io_trace/io_trace_shared.hpp"
#include "desktop/usb/hid_session/release_tracker.hpp"
#include "desktop/usb/hid_session/scheduler.hpp"

namespace vokta::hid_session {

namespace {

using hid_transport::HidSendError;
using hid_transport::MovePace;
using hid_transport::SendClass;

struct Failure {
    SendClass send_class = SendClass::failed;
    std::string message;
};

// How the main loop ended: at the end marker, on a reported send or wait failure, or by an
// exception (reported once it was caught).
enum class Ending : std::uint8_t { stopped, failed, threw };

std::optional<std::int64_t> whole_micros(const std::optional<MovePace>& pace, bool slack) {
    if (!pace) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::microseconds>(slack ? pace->slack : pace->interval).count();
}

std::string_view move_class_name(MoveClass move_class) {
    switch (move_class) {
        case MoveClass::down: return "down";
        case MoveClass::move: return "move";
        case MoveClass::up: return "up";
        case MoveClass::other: break;
    }
    return "other";
}

std::string_view outcome_name(const std::expected<void, Failure>& outcome) {
    if (outcome) return "ok";
    return outcome.error().send_class == SendClass::device_lost ? "device_lost" : "failed";
}

// The serial diagnostics' egress counters; report kind 5 is the pen's.
void count_sent(std::uint16_t kind, MoveClass move_class) {
    auto& egress = serial_diag::egress_counters();
    std::atomic<std::uint64_t>* counter = nullptr;
    switch (kind) {
        case touch_report_kind:
            counter = move_class == MoveClass::move ? &egress.touch_move : &egress.touch_edge;
            break;
        case mouse_report_kind: counter = &egress.mouse; break;
        case keyboard_report_kind: counter = &egress.keyboard; break;
        case 5: counter = &egress.pen; break;
        default: break;
    }
    if (counter != nullptr) counter->fetch_add(1, std::memory_order_relaxed);
}

class Worker {
public:
    explicit Worker(WorkerArgs args)
        : transport_(std::move(args.transport)),
          inbox_(std::move(args.inbox)),
          waiter_(std::move(args.waiter)),
          ctx_(std::move(args.context)) {}

    void run() {
        const precise_wait::ScopedTimerLease lease("hid-session");
        Ending ending = Ending::failed;
        try {
            pace_ = transport_->move_pace();
            perf_.move_pacing = pace_;
            timer_lease_ = lease.granted();
            VOKTA_LOG_INFO(log_target, "hid session worker started", {"move_interval_us", interval_field()},
                           {"move_slack_us", slack_field()}, {"timer_lease", lease.granted()},
                           {"hi_res_timer", waiter_.has_timer()});
            trace_pace();
            ending = main_loop() ? Ending::stopped : Ending::failed;
        } catch (...) {
            ending = Ending::threw;
            fail_on_exception(common::current_exception_text());
        }
        finish(ending);
    }

private:
    std::string interval_field() const {
        const auto us = whole_micros(pace_, false);
        return us ? std::to_string(*us) : std::string();
    }
    std::string slack_field() const {
        const auto us = whole_micros(pace_, true);
        return us ? std::to_string(*us) : std::string();
    }

    [[nodiscard]] bool ios_closed() const { return ctx_.ios && ctx_.ios->closed(); }

    // The worker's records go to the I/O trace while a trace session runs and to the serial
    // diagnostics recording while one runs; each destination costs one atomic load otherwise.
    template <class Build>
    void post_record(Build&& build) const {
        io_trace::post_if_active_with(build);
        if (diag_session::recording_events()) {
            diag_session::post_event(io_trace::IoTraceRecord(build(ctx_.pacing.now())));
        }
    }

    [[nodiscard]] static bool recording() { return io_trace::trace_active() || diag_session::recording_events(); }

    void trace_pace() const {
        post_record([&](io_trace::Instant at) {
            return io_trace::HidPaceRecord{pace_ ? std::optional(pace_->interval) : std::nullopt,
                                           pace_ ? pace_->slack : std::chrono::nanoseconds(0), timer_lease_,
                                           waiter_.has_timer(), at};
        });
    }

    void trace_stop(std::uint64_t cancelled_moves) const {
        post_record([&](io_trace::Instant at) { return io_trace::HidStopCancelRecord{cancelled_moves, at}; });
    }

    void trace_send(const SendStep& send, Instant t0, Instant end, const std::expected<void, Failure>& outcome) {
        post_record([&](io_trace::Instant) {
            auto trace = std::make_unique<io_trace::HidSendTrace>();
            trace->device = send.kind;
            trace->touch = move_class_name(send.move_class);
            trace->send_class = verdict_name(send.verdict);
            trace->seq_first = send.first_seq;
            trace->seq_last = send.last_seq;
            trace->part = send.split_part;
            trace->reports = send.reports;
            trace->queued = send.enqueued_at;
            trace->begin = t0;
            trace->end = end;
            trace->attempts = traced_attempts_;
            trace->outcome = outcome_name(outcome);
            return trace;
        });
        traced_attempts_.clear();
    }

    void drain_inbox() {
        std::vector<WorkerMessage> messages;
        const bool senders_gone = inbox_.drain(messages);
        for (WorkerMessage& m : messages) {
            if (!std::holds_alternative<message::Stop>(m)) ctx_.counters->lower_depth();
            const StopTaken stop = scheduler_.push(std::move(m));
            if (stop.taken) trace_stop(stop.cancelled_moves);
        }
        if (senders_gone && !inbox_closed_) {
            inbox_closed_ = true;
            trace_stop(scheduler_.push(message::Stop{}).cancelled_moves);
        }
    }

    // False on a wait failure (the failure has been reported).
    bool wait(std::optional<Instant> deadline) {
        auto waited = waiter_.wait_until(deadline);
        perf_.degraded_waits = waiter_.degraded_waits();
        road_stamps::stamp(road_stamps::Hop::hid_woken);
        if (waited) return true;
        ctx_.session_active->store(false);
        ctx_.emit_failure("hid_send_failed", "hid worker wait failed: " + waited.error().text);
        return false;
    }

    // True when the loop ended at the end marker (a stop, or every sender gone).
    bool main_loop() {
        for (;;) {
            drain_inbox();
            if (ios_closed()) return false;
            const auto pace = transport_->move_pace();
            if (pace != pace_) {
                pace_ = pace;
                perf_.move_pacing = pace_;
                VOKTA_LOG_INFO(log_target, "hid touch move pace changed", {"move_interval_us", interval_field()},
                               {"move_slack_us", slack_field()});
                trace_pace();
            }
            Step next = scheduler_.next(ctx_.pacing.now(), pace_);
            if (std::holds_alternative<step::Idle>(next)) {
                if (!wait(std::nullopt)) return false;
                continue;
            }
            if (const auto* until = std::get_if<step::WaitUntil>(&next)) {
                if (!wait(until->at)) return false;
                continue;
            }
            if (std::holds_alternative<step::End>(next)) return true;

            SendStep send = std::move(std::get<SendStep>(next));
            if (ios_closed()) return false;
            const std::size_t depth = ctx_.counters->depth.load() + scheduler_.size() + 1;
            const Instant t0 = ctx_.pacing.now();
            road_stamps::stamp(road_stamps::Hop::transfer_started);
            scheduler_.note_send(t0, send.verdict, pace_);
            attempts_ = 0;
            tracing_ = recording();
            auto outcome = send_accounted(send, t0);
            road_stamps::stamp(road_stamps::Hop::transfer_returned);
            if (tracing_) trace_send(send, t0, ctx_.pacing.now(), outcome);
            account(send, t0);
            if (!outcome) {
                if (ios_closed()) return false;
                ctx_.session_active->store(false);
                ctx_.emit_failure(outcome.error().send_class == SendClass::device_lost ? "runtime_device_lost"
                                                                                       : "hid_send_failed",
                                  outcome.error().message);
                return false;
            }
            count_sent(send.kind, send.move_class);
            released_.sent(send.kind, send.bytes);
            VOKTA_LOG_TRACE(log_target, "hid worker sent report", {"accessory_id", send.kind}, {"depth", depth},
                            {"elapsed_us",
                             std::chrono::duration_cast<std::chrono::microseconds>(ctx_.pacing.now() - t0).count()});
            if (ctx_.perf_logging) flush_perf(perf_, *ctx_.counters, ctx_.pacing.now(), false, ctx_.perf_output);
        }
    }

    // The performance record's share of one report passed to the transport, sent or not.
    void account(const SendStep& send, Instant t0) {
        take_scheduler_counters(perf_, scheduler_.counters(), seen_counters_);
        if (!ctx_.perf_logging) return;
        note_report(perf_, PerfSend{send.kind, send.move_class, send.verdict, send.enqueued_at, t0, ctx_.pacing.now(),
                                    attempts_});
    }

    // An exception out of a send leaves the phone holding what that report may have put down.
    std::expected<void, Failure> send_accounted(const SendStep& send, Instant t0) {
        try {
            return send_with_recovery(send, t0);
        } catch (...) {
            released_.maybe_sent(send.kind, send.bytes);
            throw;
        }
    }

    // Ends the session as a failure, as a failed send does; quietly once the iOS path has
    // reported it.
    void fail_on_exception(const std::string& error) {
        if (ios_closed()) return;
        ctx_.session_active->store(false);
        ctx_.emit_failure("hid_send_failed", "hid worker failed: " + error);
    }

    std::expected<void, HidSendError> attempt(const SendStep& send, std::uint8_t number) {
        transport_->set_send_context(
            hid_transport::SendContext{send.first_seq, send.last_seq, send.split_part, number});
        ++attempts_;
        if (!tracing_) return transport_->send_report(send.kind, send.bytes);
        const Instant begin = ctx_.pacing.now();
        auto sent = transport_->send_report(send.kind, send.bytes);
        // Attempts 4 and 5 follow the first and the second transport rebuild.
        traced_attempts_.push_back(io_trace::HidSendAttempt{begin, ctx_.pacing.now(), number,
                                                            number > 3 ? static_cast<std::uint32_t>(number - 3) : 0U,
                                                            sent.has_value()});
        return sent;
    }

    [[nodiscard]] bool within_deadline(Instant t0) const { return ctx_.pacing.now() - t0 < recovery_deadline; }

    std::expected<void, Failure> deadline_failure(const SendStep& send, const std::string& cause) {
        VOKTA_LOG_WARN(log_target, "hid send recovery deadline reached", {"accessory_id", send.kind}, {"cause", cause});
        return std::unexpected(Failure{SendClass::failed, cause});
    }

    std::expected<void, Failure> send_with_recovery(const SendStep& send, Instant t0) {
        auto first = attempt(send, 1);
        if (first) return {};
        if (first.error().send_class != SendClass::transient) {
            return std::unexpected(Failure{first.error().send_class, std::move(first.error().message)});
        }
        std::string cause = std::move(first.error().message);

        for (std::uint8_t retry = 1; retry <= 2; ++retry) {
            if (!within_deadline(t0)) return deadline_failure(send, cause);
            auto again = attempt(send, static_cast<std::uint8_t>(retry + 1));
            if (again) {
                VOKTA_LOG_INFO(log_target, "hid send recovered by retry", {"accessory_id", send.kind},
                               {"attempt", retry}, {"cause", cause});
                return {};
            }
            if (again.error().send_class != SendClass::transient) {
                return std::unexpected(Failure{again.error().send_class, std::move(again.error().message)});
            }
            cause = std::move(again.error().message);
        }

        for (std::uint8_t round = 1; round <= 2; ++round) {
            if (!within_deadline(t0)) return deadline_failure(send, cause);
            const Instant now = ctx_.pacing.now();
            while (!rebuilds_.empty() && now - rebuilds_.front() > rebuild_window) rebuilds_.pop_front();
            rebuilds_.push_back(now);
            if (rebuilds_.size() > rebuilds_per_window) {
                VOKTA_LOG_WARN(log_target, "hid transport rebuild budget exhausted", {"accessory_id", send.kind},
                               {"cause", cause});
                return std::unexpected(Failure{SendClass::failed, cause});
            }
            ctx_.pacing.pause(rebuild_pause);
            VOKTA_LOG_WARN(log_target, "rebuilding hid transport", {"accessory_id", send.kind}, {"round", round},
                           {"cause", cause});
            auto rebuilt = transport_->rebuild();
            if (!rebuilt) {
                VOKTA_LOG_WARN(log_target, "hid transport rebuild failed: " + rebuilt.error(),
                               {"accessory_id", send.kind}, {"round", round});
                continue;
            }
            auto after = attempt(send, static_cast<std::uint8_t>(3 + round));
            if (after) {
                VOKTA_LOG_INFO(log_target, "hid send recovered by transport rebuild", {"accessory_id", send.kind},
                               {"round", round}, {"cause", cause});
                return {};
            }
            if (after.error().send_class != SendClass::transient) {
                return std::unexpected(Failure{after.error().send_class, std::move(after.error().message)});
            }
            cause = std::move(after.error().message);
        }
        return std::unexpected(Failure{SendClass::failed, cause});
    }

    // One send outside the recovery, for the end of the session; a throw counts as a failed send
    // so that the steps after it still run.
    std::expected<void, HidSendError> send_once(std::uint16_t kind, std::span<const std::uint8_t> bytes) {
        try {
            transport_->set_send_context(std::nullopt);
            return transport_->send_report(kind, bytes);
        } catch (...) {
            return std::unexpected(HidSendError{SendClass::failed, common::current_exception_text()});
        }
    }

    // Lets go of every key, button and contact this worker left down; one attempt each.
    void release_phone() {
        for (const auto& [kind, bytes] : released_.releases(ctx_.ios == nullptr)) {
            auto sent = send_once(kind, bytes);
            if (!sent) {
                VOKTA_LOG_WARN(log_target, "hid release report failed", {"accessory_id", kind},
                               {"error", sent.error().message});
            }
        }
    }

    void close_transport() {
        try {
            transport_->close();
        } catch (...) {
            VOKTA_LOG_WARN(log_target, "hid transport close failed", {"error", common::current_exception_text()});
        }
        transport_.reset();
    }

    void finish(Ending ending) {
        // After a failed send the transport takes nothing more; after an exception it may.
        if (ending != Ending::failed) release_phone();
        if (ctx_.ios) {
            const IosFrame frame = ctx_.ios->lifted_frame();
            auto sent = send_once(touch_report_kind, frame);
            if (!sent) {
                VOKTA_LOG_WARN(log_target, "iOS transport cleanup failed", {"error", sent.error().message});
            } else {
                VOKTA_LOG_INFO(log_target, "iOS cleanup written to transport (not a phone ACK)");
            }
            ctx_.session_active->store(false);
        }
        close_transport();
        // The last line: what happened since the previous one, moves cancelled at the stop included.
        if (ctx_.perf_logging) {
            take_scheduler_counters(perf_, scheduler_.counters(), seen_counters_);
            flush_perf(perf_, *ctx_.counters, ctx_.pacing.now(), true, ctx_.perf_output);
        }
        VOKTA_LOG_INFO(log_target, "hid session worker exited");
        if (ctx_.session_changed) ctx_.session_changed();
    }

    std::unique_ptr<hid_transport::HidTransport> transport_;
    InboxReceiver inbox_;
    precise_wait::PreciseWaiter waiter_;
    WorkerContext ctx_;
    Scheduler scheduler_;
    ReleaseTracker released_;
    std::optional<MovePace> pace_;
    std::deque<Instant> rebuilds_;
    bool inbox_closed_ = false;
    WorkerPerfRecord perf_;
    SchedulerCounters seen_counters_;  // the scheduler's counters as last taken into perf_
    std::uint32_t attempts_ = 0;       // transport attempts of the report being sent
    bool timer_lease_ = false;
    bool tracing_ = false;  // a trace session ran when the report being sent was taken
    std::vector<io_trace::HidSendAttempt> traced_attempts_;
};

}  // namespace

void run_worker(WorkerArgs args) { Worker(std::move(args)).run(); }

}  // namespace vokta::hid_session
