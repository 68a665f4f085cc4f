#pragma once
// The record of a running session, shared by the lifecycle and the direct send paths.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "desktop/usb/hid_session/hid_session_state.hpp"

namespace vokta::hid_session {

// What the worker thread leaves behind, visible without joining it.
struct WorkerEnd {
    std::atomic<bool> finished{false};
    std::atomic<bool> panicked{false};
};

struct HidSessionState::Record {
    std::shared_ptr<IosLink> ios_link;
    std::uint64_t ios_generation = 0;
    InboxSender inbox;
    HidStreamEndpoint endpoint;
    std::unique_ptr<ReportStream> stream;
    std::thread worker;
    std::shared_ptr<WorkerEnd> worker_end;
    std::optional<std::string> serial_port;
    std::optional<std::string> accessory_device;
    std::optional<std::string> owner;
    TransportKind transport_kind = TransportKind::aoa;
    std::shared_ptr<HidQueueCounters> counters;
    std::shared_ptr<IosTouchState> ios;
    SessionId id = 0;
    // Taken only under the state's mutex.
    std::mutex touch_mask_mutex;
    std::uint16_t touch_mask = 0;
};

}  // namespace vokta::hid_session
