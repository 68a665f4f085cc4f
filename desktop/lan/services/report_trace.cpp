#include "desktop/lan/services/report_trace.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "common/json/value.hpp"
#include "common/log/log.hpp"
#include "desktop/lan/services/lan_server.hpp"

namespace vokta::lan_upload {

bool TokenlessTraceShare::admit(std::size_t report_bytes, std::size_t line_bytes, Instant now) {
    const std::scoped_lock lock(mutex_);
    if (!filled_at_) filled_at_ = now;
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - *filled_at_).count();
    // The time that bought no whole byte stays counted towards the next.
    const std::uint64_t gained = elapsed > 0
                                     ? static_cast<std::uint64_t>(elapsed) * kTokenlessTraceBytesPerSecond / 1'000'000
                                     : 0;
    if (gained > 0) {
        available_ = std::min(kTokenlessTraceBurstBytes, available_ + gained);
        filled_at_ = now;
    }
    if (report_bytes > kTokenlessTraceReportBytes || line_bytes > available_) {
        left_out(now);
        return false;
    }
    available_ -= line_bytes;
    return true;
}

void TokenlessTraceShare::left_out(Instant now) {
    if (next_log_ && now < *next_log_) {
        ++unlogged_;
        return;
    }
    VOKTA_LOG_INFO(kLanLogTarget, "unpaired iOS check reports left out of the I/O trace", {"count", unlogged_ + 1});
    unlogged_ = 0;
    next_log_ = now + kTokenlessTraceLogInterval;
}

void trace_report(const ServerServices& services, std::string_view text, bool paired, Instant now) {
    if (!services.io_log_json || (services.io_log_on && !services.io_log_on())) return;
    if (paired) {
        services.io_log_json(text);
        return;
    }
    if (text.size() > kTokenlessTraceReportBytes) {
        (void)services.tokenless_trace->admit(text.size(), 0, now);
        return;
    }
    // A phone nobody paired speaks under its own key, never as the trace's own fields.
    json::Value wrapped = json::Value::object();
    auto parsed = json::parse(text);
    const bool read = parsed.has_value();
    wrapped["report"] = read ? std::move(*parsed) : json::Value(std::string(text));
    std::string line = json::to_string(wrapped);
    // A report as deep as the reader takes is one level deeper under its key, deeper than the
    // trace reads it back: it goes in as its text.
    if (read && !json::parse(line)) {
        wrapped["report"] = std::string(text);
        line = json::to_string(wrapped);
    }
    if (services.tokenless_trace->admit(text.size(), line.size(), now)) services.io_log_json(line);
}

}  // namespace vokta::lan_upload
