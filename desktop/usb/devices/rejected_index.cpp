#include "desktop/usb/devices/rejected_index.hpp"

#include <mutex>

namespace vokta::devices {

std::optional<RejectedInfo> RejectedIndex::lookup(std::uint16_t vid, std::uint16_t pid) const {
    const auto found = entries_.find({vid, pid});
    if (found == entries_.end()) return std::nullopt;
    return found->second;
}

std::shared_ptr<const RejectedIndex> RejectedDeviceStore::current() const {
    const std::shared_lock lock(mutex_);
    return current_;
}

void RejectedDeviceStore::replace(std::shared_ptr<const RejectedIndex> index) {
    if (!index) index = std::make_shared<const RejectedIndex>();
    const std::unique_lock lock(mutex_);
    current_ = std::move(index);
}

}  // namespace vokta::devices
