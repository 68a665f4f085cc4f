#pragma once
// The HTTP/1.1 server a phone on the LAN reaches from its browser: the upload page and its
// uploads, the iOS check page and its reports, the phone app package. The listener and every
// request head are served by the thread "vokta-lan-upload"; each complete request runs on a
// request thread of its own, at most `max_requests` at once. Whatever a peer can hold is bounded:
// heads and request threads in all and per address, whole bodies and answers in time, reports
// without a token; and accepting rests when the process has no descriptor left. Every time-out is measured on the
// injected clock, so tests can hold time still or move it. The server's thread sleeps while no
// deadline of its own is pending.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/api/error.hpp"
#include "core/basemaps/records.hpp"
#include "desktop/lan/services/app_package.hpp"
#include "desktop/lan/services/lan_server_state.hpp"
#include "desktop/lan/services/report_trace.hpp"
#include "platform/clock.hpp"

namespace vokta::lan_upload {

struct ServerLimits {
    std::size_t head_bytes = 8 * 1024;             // larger heads get 431
    std::chrono::milliseconds head_time{10'000};   // a head not done by then is closed
    // Heads still coming, in all and from one address. A newcomer closes the oldest head of its
    // own address when that has its share, else, when all are taken, the oldest of an address
    // holding the most.
    std::size_t pending_heads = 64;
    std::size_t heads_per_source = 16;
    std::chrono::milliseconds accept_pause{100};   // no descriptor left: accepting rests this long
    std::size_t max_requests = 16;                 // beyond: 503 "lan_server_busy"
    std::size_t requests_per_source = 8;           // the same for one address
    std::chrono::milliseconds body_idle{15'000};   // a body quiet that long fails
    // A body, and an answer, must be done within `body_time` and one second more for each
    // `min_rate` bytes of it, however steadily it trickles; a body fails then, an answer is cut.
    std::chrono::milliseconds body_time{15'000};
    std::size_t min_rate = 64 * 1024;
    std::size_t upload_slots = 4;                  // upload bodies read and held at once
    std::chrono::milliseconds slot_wait{30'000};   // then 503 "lan_server_busy"
    std::size_t tokenless_reports_per_second = 50; // then 429 "lan_rate_limited"
    // Reports without a token at once, from one address and in all (half the request places);
    // beyond, 429 "lan_rate_limited" before a request thread starts.
    std::size_t tokenless_per_source = 4;
    std::size_t tokenless_at_once = 8;
    // Real time between deadline checks where the clock is not the system's (the server's thread
    // then looks while one of its deadlines is pending; on the system clock it sleeps until it),
    // and between looks at the clock while a request waits.
    std::chrono::milliseconds tick{25};
};

inline constexpr std::string_view kLanLogTarget = "vokta_lib::lan_upload";

inline constexpr std::size_t kUploadBodyLimit = 31457280;
inline constexpr std::size_t kIosReportLimit = 65536;

using BaseMapUploader = std::function<core::api::ApiResult<core::basemaps::BaseMapDetail>(
    const std::string& bytes, std::string_view filename, std::string_view source, std::string_view language)>;

// What the server needs of the application, handed in by the composition root.
struct ServerServices {
    const platform::MonotonicClock* clock = &platform::system_monotonic_clock();
    const platform::WallClock* wall_clock = &platform::system_wall_clock();
    // An event to every window; its payload is JSON text.
    std::function<void(std::string_view event, std::string payload)> emit;
    // The input-to-touch trace's intake of one JSON text; none: reports are not traced.
    std::function<void(std::string_view text)> io_log_json;
    // Whether the trace is on now; none: whenever there is an intake.
    std::function<bool()> io_log_on;
    // The unpaired pages' share of the trace, kept across requests; never null.
    std::shared_ptr<TokenlessTraceShare> tokenless_trace = std::make_shared<TokenlessTraceShare>();
    // None: no secret is accepted.
    std::shared_ptr<TrustedPhone> trusted_phone;
    std::shared_ptr<LanAddressSource> lan;
    // None: uploads fail with "basemap_upload_failed".
    BaseMapUploader upload_basemap;
    // Where the phone app package may be and what it must be; read for each request.
    std::function<PackageSearch()> package_search;
    // What the package files were found to be, kept across requests; never null.
    std::shared_ptr<PackageVerdicts> package_verdicts = std::make_shared<PackageVerdicts>();
    // For the session commands: the QR code of a text as SVG, or its error text; and the source
    // of the tokens.
    std::function<std::expected<std::string, std::string>(std::string_view text)> qr_svg;
    platform::RandomSource* random = &platform::system_random();
};

class LanServer {
public:
    LanServer(std::shared_ptr<LanUploadState> state, ServerServices services, ServerLimits limits = {});
    // Stops and joins.
    ~LanServer();
    LanServer(const LanServer&) = delete;
    LanServer& operator=(const LanServer&) = delete;

    // Binds `address` on `port`, then on a port the system picks when that fails; records the
    // bound port in the state and starts the thread. Once only. Fails with "bind lan-upload
    // server: " or "spawn lan-upload thread: " and the cause.
    std::expected<std::uint16_t, std::string> start(std::uint16_t port, std::string_view address = "0.0.0.0");
    // Closes the listener and every connection, and joins the server's threads.
    void stop();

    const std::shared_ptr<LanUploadState>& state() const { return state_; }
    const ServerServices& services() const { return services_; }
    // Request threads running now.
    std::size_t active_requests() const;
    // Connections whose head is still coming.
    std::size_t pending_heads() const;
    // Uploads waiting for a turn to read their body.
    std::size_t waiting_uploads() const;
    // Requests whose body is being read now (its whole time runs from when that began).
    std::size_t bodies_being_read() const;
    // False while accepting rests for want of descriptors.
    bool accepting() const;
    // Whether the server's thread has set itself a wake to look at its deadlines.
    bool deadline_wake_set() const;

    struct Impl;

private:
    const std::shared_ptr<LanUploadState> state_;
    const ServerServices services_;
    const ServerLimits limits_;
    std::shared_ptr<Impl> impl_;
};

}  // namespace vokta::lan_upload
