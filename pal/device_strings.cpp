#include "pal/device_strings.hpp"

#include <algorithm>

namespace vokta_pal {

DeviceStrings DeviceStringCache::strings(const PluggedDevice& device, const std::function<DeviceStrings()>& read) {
    {
        const std::lock_guard lock(mutex_);
        if (const auto found = kept_.find(device); found != kept_.end()) return found->second;
    }
    DeviceStrings out = read();
    if (out.complete) {
        const std::lock_guard lock(mutex_);
        kept_.insert_or_assign(device, out);
    }
    return out;
}

void DeviceStringCache::keep_only(std::span<const PluggedDevice> listed) {
    const std::lock_guard lock(mutex_);
    std::erase_if(kept_, [&](const auto& entry) {
        return std::find(listed.begin(), listed.end(), entry.first) == listed.end();
    });
}

}  // namespace vokta_pal
