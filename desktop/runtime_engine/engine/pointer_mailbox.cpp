#include "desktop/runtime_engine/engine/pointer_mailbox.hpp"

#include <algorithm>
#include <cmath>

namespace vokta::runtime_engine::engine {

namespace {

std::uint32_t thousandths(double percent) {
    if (std::isnan(percent)) {
        return 0;
    }
    return static_cast<std::uint32_t>(std::clamp(percent, 0.0, 100.0) * 1000.0);
}

}  // namespace

void MappingPointerMailbox::post(double x_percent, double y_percent) {
    const std::lock_guard lock(mutex_);
    reading_ = MailboxReading{thousandths(x_percent), thousandths(y_percent), true};
}

MailboxReading MappingPointerMailbox::take() {
    const std::lock_guard lock(mutex_);
    const MailboxReading out = reading_;
    reading_.changed = false;
    return out;
}

MappingPointerMailbox& mapping_pointer_mailbox() {
    static MappingPointerMailbox mailbox;
    return mailbox;
}

}  // namespace vokta::runtime_engine::engine
