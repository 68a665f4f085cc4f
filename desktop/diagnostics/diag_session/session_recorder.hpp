#pragma once
// The serial-link session recorder: one recorded run per HID session. Start notes how the output
// path is set up and starts a sampler thread that takes one sample a second into a bounded ring
// and the run's file; stop ends the sampler, asks the phone app for its whole-run report, writes
// the summary and keeps the finished run for the replay command.
//
// Lock order: the active-run mutex before any lock of the serial link or the serial
// diagnostics; the last-run mutex is never held with it.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "desktop/bridge/serial_link/serial_link.hpp"
#include "desktop/bridge/serial_status/diag_figures.hpp"
#include "desktop/bridge/serial_status/link_reading.hpp"
#include "desktop/diagnostics/diag_session/diag_records.hpp"
#include "desktop/diagnostics/diag_session/phone_diagnostics.hpp"
#include "platform/clock.hpp"

namespace vokta::diag_session {

inline constexpr std::size_t ring_capacity = 3600;
inline constexpr std::chrono::seconds sample_period{1};
inline constexpr std::chrono::milliseconds run_report_wait{500};

class DiagStopSignal {
public:
    void stop();
    [[nodiscard]] bool stopped() const;
    // Waits up to `timeout`; whether stop was signalled.
    bool wait_for(std::chrono::nanoseconds timeout);

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stopped_ = false;
};

struct RecorderServices {
    // Null: no bridge link is ever active.
    std::shared_ptr<serial_link::BridgeLinkRegistry> links;
    // Empty, or null from the call: no cursor link.
    std::function<std::shared_ptr<PhoneDiagnostics>()> phone;
    // None: runs are kept in memory only.
    std::optional<std::filesystem::path> app_data;
    std::string app_version;
    const platform::MonotonicClock* clock = &platform::system_monotonic_clock();
    const platform::WallClock* wall = &platform::system_wall_clock();
    // The sampler's wait between samples; empty: the stop signal's own wait.
    std::function<bool(DiagStopSignal&, std::chrono::nanoseconds)> wait;
    // None: the process's own figures.
    std::optional<serial_status::DiagFigures> figures;
};

struct FinishedDiagRun {
    DiagRunSummary summary;
    DiagRunHead head;
    std::vector<DiagSample> samples;
    std::optional<std::string> path;
    // The worker's and the writer's events the run took.
    std::uint64_t events = 0;
};

class DiagSessionRecorder {
public:
    explicit DiagSessionRecorder(RecorderServices services);
    // Stops a run still active, so no sampler outlives the recorder.
    ~DiagSessionRecorder();
    DiagSessionRecorder(const DiagSessionRecorder&) = delete;
    DiagSessionRecorder& operator=(const DiagSessionRecorder&) = delete;

    // No effect while a run is active. `hid_transport` is "aoa" or "serial".
    void start(std::string_view hid_transport, const std::optional<std::string>& port);
    // No effect without an active run.
    void stop();
    // The active run without summary, else the last finished one, else none.
    [[nodiscard]] std::optional<DiagReplay> replay() const;
    // The events the active run took so far, else those of the last finished run, else 0.
    [[nodiscard]] std::uint64_t events_counted() const;

private:
    struct ActiveDiagRun {
        DiagRunHead head;
        std::deque<DiagSample> samples;
        std::optional<serial_link::FirmwareLoadStats> load_at_start;
        std::optional<std::filesystem::path> path;
        std::chrono::steady_clock::time_point started;
        std::shared_ptr<DiagStopSignal> stop_signal;
        serial_diag::CursorCensus census_baseline;
        serial_diag::EgressTotals egress_baseline;
        std::uint64_t events = 0;
        std::thread sampler;
    };

    void sample_loop(const std::shared_ptr<DiagStopSignal>& signal, DiagRunHead head,
                     std::optional<std::filesystem::path> path);
    std::optional<serial_status::LinkReading> read_link() const;
    std::shared_ptr<PhoneDiagnostics> phone() const;
    [[nodiscard]] const serial_status::DiagFigures& figures() const { return *services_.figures; }

    RecorderServices services_;
    mutable std::mutex active_mutex_;
    std::optional<ActiveDiagRun> active_;
    mutable std::mutex last_mutex_;
    std::optional<FinishedDiagRun> last_;
};

// "YYYYMMDD-HHMMSS" in UTC.
std::string run_id_of(std::chrono::system_clock::time_point now);

}  // namespace vokta::diag_session
