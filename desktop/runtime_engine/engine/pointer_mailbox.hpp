#pragma once
// The mapping capture's pointer mailbox: where a parked pointer goes when nobody listens for it,
// in thousandths of a percent, with a changed flag the capture clears when it reads.
#include <cstdint>
#include <mutex>

namespace vokta::runtime_engine::engine {

struct MailboxReading {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    bool changed = false;
};

class MappingPointerMailbox {
public:
    // Each component clamped below at 0 and above at 100, times 1000, truncated; NaN is 0.
    void post(double x_percent, double y_percent);
    MailboxReading take();

private:
    std::mutex mutex_;  // a leaf lock
    MailboxReading reading_;
};

MappingPointerMailbox& mapping_pointer_mailbox();

}  // namespace vokta::runtime_engine::engine
