#include "desktop/bridge/serial_link/link_ops.hpp"

#include <algorithm>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "common/log/log.hpp"
#include "desktop/bridge/app_link/downlink_envelope.hpp"
#include "desktop/bridge/app_link/link_commands.hpp"
#include "desktop/bridge/serial_diag/cursor_census.hpp"
#include "desktop/bridge/serial_link/log_target.hpp"

namespace vokta::serial_link {

namespace {

WriteError refused_input(std::string_view text) {
    return WriteError{.kind = WriteErrorKind::invalid_input, .os_code = 0, .message = std::string(text)};
}

WriteResult ios_write_incomplete(std::string_view why) {
    return std::unexpected(WriteError{.kind = WriteErrorKind::not_connected,
                                      .os_code = 0,
                                      .message = std::string(ios_write_incomplete_prefix) + std::string(why)});
}

WriteResult send_command(SerialLink& link, std::vector<std::uint8_t> line) {
    return link.writer->enqueue_write(WriteClass::control, std::move(line), true);
}

}  // namespace

std::expected<std::vector<std::uint8_t>, WriteError> hid_report_envelope(std::uint16_t kind,
                                                                         std::span<const std::uint8_t> report) {
    auto envelope = app_link::encode_hid_downlink(kind, report);
    if (!envelope) {
        return std::unexpected(refused_input(envelope.error()));
    }
    return std::move(*envelope);
}

WriteResult write_downlink(SerialLink& link, std::span<const std::uint8_t> payload, std::optional<std::uint64_t> stamp,
                           bool latest_wins) {
    auto envelope = app_link::encode_applink_downlink(payload, peer_status(link).fw_proto);
    if (!envelope) {
        return std::unexpected(refused_input(envelope.error()));
    }
    if (envelope->kind != app_link::downlink_kind::applink_cursor) {
        return link.writer->enqueue_write(WriteClass::reliable, std::move(envelope->bytes));
    }
    // Cursor frames are never waited for: a late one is worth less than the next.
    WriteRequest request;
    request.sample_stamp = stamp;
    request.bytes = std::move(envelope->bytes);
    request.latest_wins = stamp.has_value() && latest_wins;
    request.write_class = WriteClass::cursor;
    auto queued = link.writer->push_nowait(std::move(request));
    // A writer that refuses (stopped with its link, or reporting an earlier failure) is a route
    // without a sender for this packet.
    (queued ? serial_diag::cursor_census().offered_writer : serial_diag::cursor_census().skipped_absent)
        .fetch_add(1, std::memory_order_relaxed);
    return queued;
}

WriteResult write_ios_report(SerialLink& link, std::uint16_t kind, std::span<const std::uint8_t> report,
                             std::uint64_t session_epoch, const std::shared_ptr<std::atomic<bool>>& failed,
                             std::optional<TraceContext> trace) {
    auto envelope = hid_report_envelope(kind, report);
    if (!envelope) {
        return std::unexpected(std::move(envelope.error()));
    }
    IosGuard guard{.state = link.state,
                   .failed = failed,
                   .session_epoch = session_epoch,
                   .release_all = app_link::is_release_all(kind, report)};
    if (auto active = check_ios_session(guard); !active) {
        return active;
    }
    std::promise<WriteResult> completion;
    auto result = completion.get_future();
    WriteRequest request;
    request.trace = trace;
    request.completion = std::move(completion);
    request.bytes = std::move(*envelope);
    request.ios = std::move(guard);
    request.write_class = WriteClass::hid;
    if (auto pushed = link.writer->push(std::move(request)); !pushed) {
        return pushed;
    }
    if (result.wait_for(ios_write_wait) != std::future_status::ready) {
        failed->store(true, std::memory_order_release);
        return ios_write_incomplete("Timeout");
    }
    try {
        return result.get();
    } catch (const std::future_error&) {
        failed->store(true, std::memory_order_release);
        return ios_write_incomplete("Disconnected");
    }
}

bool arm_applink(SerialLink& link, std::chrono::steady_clock::duration timeout) {
    if (!app_link::applink_supported(peer_status(link).fw_proto)) {
        return false;
    }
    auto lines = link.state->subscribers.subscribe();
    if (!send_command(link, app_link::enable_applink_command())) {
        return false;
    }
    const auto& clock = *link.environment.clock;
    const auto deadline = clock.now() + timeout;
    for (;;) {
        const auto left = deadline - clock.now();
        if (left <= left.zero()) {
            return false;
        }
        const auto line = lines.next(left);
        if (!line) {
            return false;
        }
        if (app_link::is_applink_ack(*line)) {
            link.state->applink_armed.store(true, std::memory_order_release);
            VOKTA_LOG_INFO(log_target, "esp32 applink armed", {"port", link.port});
            return true;
        }
    }
}

std::optional<BridgePeerStatus> ping(SerialLink& link, std::chrono::steady_clock::duration timeout) {
    const auto before = link.state->handshake_counter.load(std::memory_order_acquire);
    auto lines = link.state->subscribers.subscribe();
    if (!send_command(link, app_link::ping_command())) {
        return std::nullopt;
    }
    const auto& clock = *link.environment.clock;
    app_link::PingSchedule schedule(clock.now(), timeout);
    for (;;) {
        const auto wait = schedule.wake_at() - clock.now();
        // The lines only wake the wait; the answer is read from the peer status.
        const bool line_arrived = lines.next(std::max(wait, wait.zero())).has_value();
        if (!line_arrived && lines.ended()) {
            return std::nullopt;
        }
        const auto status = peer_status(link);
        const auto progress = app_link::ping_progress(before, status.handshake_seq,
                                                      status.hid_connected != HidConnected::not_reported);
        using Step = app_link::PingSchedule::Step;
        switch (schedule.after_wait(clock.now(), line_arrived, progress)) {
            case Step::answered:
            case Step::handshake_only: return status;
            case Step::unanswered: return std::nullopt;
            case Step::ping_again:
                if (!send_command(link, app_link::ping_command())) {
                    return std::nullopt;
                }
                break;
            case Step::wait: break;
        }
    }
}

}  // namespace vokta::serial_link
