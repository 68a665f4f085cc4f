#include "common/log/capture_hub.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace vokta::log::detail {
namespace {

struct CaptureHub {
    std::atomic<int> live{0};
    std::mutex mutex;
    std::vector<CaptureListener*> captures;
};

CaptureHub& capture_hub() {
    static CaptureHub instance;
    return instance;
}

}  // namespace

void add_capture(CaptureListener& capture) {
    CaptureHub& hub = capture_hub();
    const std::lock_guard lock(hub.mutex);
    hub.captures.push_back(&capture);
    hub.live.fetch_add(1, std::memory_order_relaxed);
}

void remove_capture(CaptureListener& capture) {
    CaptureHub& hub = capture_hub();
    const std::lock_guard lock(hub.mutex);
    std::erase(hub.captures, &capture);
    hub.live.fetch_sub(1, std::memory_order_relaxed);
}

bool capture_listening() noexcept { return capture_hub().live.load(std::memory_order_relaxed) > 0; }

void deliver_to_captures(Level level, std::string_view target, std::string_view message,
                         std::span<const Field> fields) {
    // Holding the hub lock keeps every capture alive until it has the event, and gives every
    // capture the events of concurrent threads in one order.
    CaptureHub& hub = capture_hub();
    const std::lock_guard lock(hub.mutex);
    for (CaptureListener* capture : hub.captures) capture->record(level, target, message, fields);
}

}  // namespace vokta::log::detail
