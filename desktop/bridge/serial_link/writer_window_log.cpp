#include "desktop/bridge/serial_link/writer_window_log.hpp"

#include "common/log/log.hpp"

namespace vokta::serial_link {

std::atomic<bool>& write_window_log() {
    static std::atomic<bool> enabled{false};
    return enabled;
}

void log_writer_window(std::string_view port, const WriterWindowSnapshot& window) {
    const auto& w = window;
    if (write_window_log().load(std::memory_order_relaxed)) {
        VOKTA_LOG_INFO(serial_diag_log_target, "serial writer window", {"port", port}, {"window_s", w.window_secs},
                       {"batches", w.batches}, {"frames", w.frames}, {"bytes", w.bytes},
                       {"frames_per_batch", w.frames_per_batch_avg}, {"frames_per_batch_max", w.frames_per_batch_max},
                       {"bytes_per_batch_max", w.bytes_per_batch_max}, {"write_p50", w.port_write_ms.p50},
                       {"write_p95", w.port_write_ms.p95}, {"write_p99", w.port_write_ms.p99},
                       {"write_max", w.port_write_ms.max}, {"complete_p50", w.write_complete_ms.p50},
                       {"complete_p99", w.write_complete_ms.p99}, {"complete_max", w.write_complete_ms.max},
                       {"flush_n", w.port_flush_ms.count}, {"flush_p99", w.port_flush_ms.p99},
                       {"flush_max", w.port_flush_ms.max}, {"hid_wait_p50", w.queue_wait_hid_ms.p50},
                       {"hid_wait_p99", w.queue_wait_hid_ms.p99}, {"hid_wait_max", w.queue_wait_hid_ms.max},
                       {"cursor_wait_p50", w.queue_wait_cursor_ms.p50}, {"cursor_wait_p99", w.queue_wait_cursor_ms.p99},
                       {"cursor_wait_max", w.queue_wait_cursor_ms.max},
                       {"reliable_wait_p99", w.queue_wait_reliable_ms.p99},
                       {"control_wait_p99", w.queue_wait_control_ms.p99}, {"errors", w.write_errors},
                       {"zero_writes", w.zero_writes}, {"stalls", w.write_stalls}, {"f_hid", w.frames_hid},
                       {"f_cursor", w.frames_cursor}, {"f_reliable", w.frames_reliable},
                       {"f_control", w.frames_control}, {"cursor_deadline", w.cursor_deadline_hits},
                       {"gap_back_to_back", w.write_gap_counts.back_to_back}, {"gap_warm", w.write_gap_counts.warm},
                       {"gap_cooling", w.write_gap_counts.cooling}, {"gap_cold", w.write_gap_counts.cold});
        return;
    }
    if (w.write_errors > 0 || w.zero_writes > 0 || w.write_stalls > 0 || w.cursor_deadline_hits > 0) {
        VOKTA_LOG_WARN(serial_diag_log_target, "serial writer window fault", {"port", port},
                       {"window_s", w.window_secs}, {"batches", w.batches}, {"frames", w.frames},
                       {"errors", w.write_errors}, {"zero_writes", w.zero_writes}, {"stalls", w.write_stalls},
                       {"cursor_deadline", w.cursor_deadline_hits}, {"complete_p99", w.write_complete_ms.p99},
                       {"complete_max", w.write_complete_ms.max});
    }
}

}  // namespace vokta::serial_link
