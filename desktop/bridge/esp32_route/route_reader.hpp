#pragma once
// The body of the bridge data route's reader "vokta-esp32-link": hands every message from the
// phone app to the cursor link, runs the cursor link's idle check on quiet reads, probes a silent
// peer and reports its absence, and ends on a closed link or ten read errors in a row.
#include <chrono>
#include <cstdint>
#include <memory>

#include "desktop/bridge/app_link/blob_receiver.hpp"
#include "desktop/bridge/framed_bulk/framed_receiver.hpp"
#include "desktop/bridge/framed_bulk/framed_sender.hpp"
#include "desktop/bridge/framed_bulk/usb_link_hooks.hpp"
#include "platform/clock.hpp"

namespace vokta::esp32_route {

struct RouteFlags;

inline constexpr std::chrono::milliseconds reader_receive_timeout{200};
inline constexpr std::chrono::seconds peer_absent_after{8};
inline constexpr std::chrono::seconds probe_after_silence{6};
inline constexpr std::chrono::seconds probe_interval{5};
inline constexpr std::uint32_t reader_error_limit = 10;
inline constexpr std::chrono::milliseconds reader_error_pause{100};

struct ReaderParts {
    std::unique_ptr<framed_bulk::FramedReceiver> receiver;
    std::unique_ptr<app_link::BlobReceiver> blobs;
    std::shared_ptr<framed_bulk::FramedSender> sender;
    std::shared_ptr<RouteFlags> flags;
    std::uint64_t generation = 0;
    std::shared_ptr<framed_bulk::UsbLinkHooks> hooks;  // null: nobody is told
    const platform::MonotonicClock* clock = nullptr;
};

// Runs until the route's stop flag is set or the link ends; clears the reader-running flag and
// tells the cursor link the link is down before it returns.
void run_reader(ReaderParts parts);

}  // namespace vokta::esp32_route
