#include "desktop/cursor_link/address_throttle.hpp"

#include <algorithm>

namespace vokta::cursor_link {

AddressThrottle::Key AddressThrottle::key_of(const LanAddress& from) {
    // The port is left out: a phone picks a new source port whenever it likes.
    Key key{from.family, {}};
    const std::size_t length = from.family == LanAddress::Family::V4 ? 4 : 16;
    std::copy_n(from.bytes.begin(), length, key.bytes.begin());
    return key;
}

bool AddressThrottle::blocked(const LanAddress& from, Instant now) {
    const std::scoped_lock lock(mutex_);
    const auto found = windows_.find(key_of(from));
    if (found == windows_.end()) {
        return false;
    }
    if (now - found->second.start >= window) {
        windows_.erase(found);
        return false;
    }
    return found->second.events >= max_events_;
}

void AddressThrottle::note_event(const LanAddress& from, Instant now) {
    const std::scoped_lock lock(mutex_);
    const Key key = key_of(from);
    auto found = windows_.find(key);
    if (found != windows_.end() && now - found->second.start >= window) {
        windows_.erase(found);
        found = windows_.end();
    }
    if (found == windows_.end()) {
        if (windows_.size() >= max_addresses) {
            std::erase_if(windows_, [now](const auto& entry) { return now - entry.second.start >= window; });
        }
        if (windows_.size() >= max_addresses) {
            windows_.erase(std::min_element(windows_.begin(), windows_.end(), [](const auto& a, const auto& b) {
                return a.second.start < b.second.start;
            }));
        }
        found = windows_.emplace(key, Window{now, 0}).first;
    }
    ++found->second.events;
}

}  // namespace vokta::cursor_link
