#include "desktop/bridge/serial_link/writer_snapshots.hpp"

#include <fmt/format.h>

#include "common/time.hpp"
#include "desktop/bridge/serial_link/firmware_load.hpp"

namespace vokta::serial_link {

namespace {

std::string optional_firmware_load(const std::optional<FirmwareLoadStats>& stats) {
    return stats ? "Some(" + describe(*stats) + ")" : "None";
}

}  // namespace

std::optional<WriterWindowSnapshot> writer_window_snapshot(const SerialLink& link) {
    auto stored = link.writer->last_window();
    if (!stored) {
        return std::nullopt;
    }
    stored->snapshot.age_ms = common::elapsed_ms(stored->stored_at, link.environment.clock->now());
    return stored->snapshot;
}

std::optional<std::string> write_run_snapshot(BridgeLinkRegistry& registry, std::string_view phase) {
    const auto link = current_link(registry);
    return link ? write_run_snapshot(*link, phase) : std::nullopt;
}

std::optional<std::string> write_run_snapshot(const SerialLink& link, std::string_view phase) {
    const auto totals = link.writer->cumulative();
    if (!totals) {
        return std::nullopt;
    }
    const auto firmware = firmware_load_snapshot(*link.state, link.environment.clock->now());
    return fmt::format(
        "serialWriter phase={} windowSecs={:.1f} batches={} frames={} bytes={} framesPerBatchAvg={:.2f} "
        "framesPerBatchMax={} queueWaitHidMs={} queueWaitReliableMs={} portWriteMs={} writeErrors={} "
        "zeroWrites={} cursorPending={} firmwareLoad={}",
        phase, totals->window_secs, totals->batches, totals->frames, totals->bytes, totals->frames_per_batch_avg,
        totals->frames_per_batch_max, describe(totals->queue_wait_hid_ms), describe(totals->queue_wait_reliable_ms),
        describe(totals->port_write_ms), totals->write_errors, totals->zero_writes,
        link.writer->queued(WriteClass::cursor), optional_firmware_load(firmware));
}

}  // namespace vokta::serial_link
