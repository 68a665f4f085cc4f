#pragma once
// A budget per sending address: once an address has used up its events within a minute (failed
// pairing codes, refusals answered), what they stand for is ignored from it until the minute
// that began with its first event is over.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

#include "desktop/cursor_link/message_origin.hpp"

namespace vokta::cursor_link {

class AddressThrottle {
public:
    using Instant = std::chrono::steady_clock::time_point;

    static constexpr std::chrono::seconds window{60};
    // Addresses tracked at once; when full, expired windows go first, then the oldest.
    static constexpr std::size_t max_addresses = 1024;

    explicit AddressThrottle(std::uint32_t max_events) : max_events_(max_events) {}

    // Whether this address has used up its budget for now.
    bool blocked(const LanAddress& from, Instant now);
    void note_event(const LanAddress& from, Instant now);

private:
    struct Key {
        LanAddress::Family family;
        std::array<std::uint8_t, 16> bytes;
        auto operator<=>(const Key&) const = default;
    };
    struct Window {
        Instant start;
        std::uint32_t events = 0;
    };
    static Key key_of(const LanAddress& from);

    const std::uint32_t max_events_;
    std::mutex mutex_;  // a leaf lock
    std::map<Key, Window> windows_;
};

}  // namespace vokta::cursor_link
