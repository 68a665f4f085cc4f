#pragma once
// The iOS check reports as they go into the input-to-touch trace. A page nobody paired reports
// too (its touches reach the trace, never the web app), so what it can put there is bounded: a
// phone on the LAN must not fill the trace folder while tracing is on.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

#include "desktop/lan/services/lan_server_state.hpp"

namespace vokta::lan_upload {

struct ServerServices;

// The page's reports are small (the largest, a touch start with ten touches and their changes,
// is under 1 KiB) and come a few dozen a second while fingers move: a few KiB a second. An
// unpaired report larger than 4 KiB is left out of the trace, and so is what comes beyond a
// first 64 KiB and then 16 KiB a second.
inline constexpr std::size_t kTokenlessTraceReportBytes = 4 * 1024;
inline constexpr std::uint64_t kTokenlessTraceBurstBytes = 64 * 1024;
inline constexpr std::uint64_t kTokenlessTraceBytesPerSecond = 16 * 1024;
// Reports left out are logged in one line per interval, with the count left unlogged before it.
inline constexpr std::chrono::seconds kTokenlessTraceLogInterval{60};

// The unpaired pages' share of the trace, shared by the server's request threads.
class TokenlessTraceShare {
public:
    // Whether a report of `report_bytes` as it came goes in at `now` as a trace line of
    // `line_bytes`; one that does not is counted for the log.
    bool admit(std::size_t report_bytes, std::size_t line_bytes, Instant now);

private:
    void left_out(Instant now);

    std::mutex mutex_;  // taken alone
    std::uint64_t available_ = kTokenlessTraceBurstBytes;
    std::optional<Instant> filled_at_;
    std::uint64_t unlogged_ = 0;
    std::optional<Instant> next_log_;
};

// Hands the report text to the trace while it is on: a paired page's as it came, an unpaired
// one's under its own key ("report") and within the share.
void trace_report(const ServerServices& services, std::string_view text, bool paired, Instant now);

}  // namespace vokta::lan_upload
