#pragma once
// The body of the thread "hid-session": the only code that writes to a session's transport. It
// drains the inbox into its scheduler, sends one report at a time with retries and transport
// rebuilds inside a fixed recovery deadline, and on its way out releases what it put down on the
// phone, closes the transport and tells the engine. An exception out of its loop ends the
// session as a failed send does, with the same way out.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "desktop/base/precise_wait/precise_waiter.hpp"
#include "desktop/usb/hid_session/ios_touch_state.hpp"
#include "desktop/usb/hid_session/queue_counters.hpp"
#include "desktop/usb/hid_session/worker_inbox.hpp"
#include "desktop/usb/hid_session/worker_perf.hpp"
#include "desktop/usb/hid_transport/hid_transport.hpp"
#include "pal/pacing.hpp"

namespace vokta::hid_session {

inline constexpr std::string_view log_target = "vokta_lib::hid_session";
inline constexpr std::chrono::milliseconds recovery_deadline{1500};
inline constexpr std::chrono::seconds rebuild_window{10};
inline constexpr std::size_t rebuilds_per_window = 5;
inline constexpr std::chrono::milliseconds rebuild_pause{50};

// (code, message) of the failure event "vokta://hid-session".
using FailureSink = std::function<void(std::string_view code, std::string_view message)>;

struct WorkerContext {
    FailureSink emit_failure;
    std::shared_ptr<std::atomic<bool>> session_active;
    std::shared_ptr<HidQueueCounters> counters;
    std::shared_ptr<IosTouchState> ios;  // iOS bridge sessions only
    bool perf_logging = false;
    PerfOutput perf_output;                 // where the performance lines go while perf_logging
    std::function<void()> session_changed;  // tells the engine to re-probe its output
    vokta_pal::Pacing pacing;               // the clock of deadlines and the rebuild pause
};

struct WorkerArgs {
    std::unique_ptr<hid_transport::HidTransport> transport;
    InboxReceiver inbox;
    precise_wait::PreciseWaiter waiter;
    WorkerContext context;
};

void run_worker(WorkerArgs args);

}  // namespace vokta::hid_session
