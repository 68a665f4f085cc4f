#pragma once
// Guessing pairing codes over the LAN is slowed down per address: after five failed
// presentations within a minute, that address's HELLO and PING are ignored until the minute
// that began with its first failure is over.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

#include "desktop/cursor_link/message_origin.hpp"

namespace vokta::cursor_link {

class CodeThrottle {
public:
    using Instant = std::chrono::steady_clock::time_point;

    static constexpr std::uint32_t max_failures = 5;
    static constexpr std::chrono::seconds window{60};
    // Addresses tracked at once; when full, expired windows go first, then the oldest.
    static constexpr std::size_t max_addresses = 1024;

    // Whether HELLO and PING from this address are ignored now.
    bool blocked(const LanAddress& from, Instant now);
    void note_failure(const LanAddress& from, Instant now);

private:
    struct Key {
        LanAddress::Family family;
        std::array<std::uint8_t, 16> bytes;
        auto operator<=>(const Key&) const = default;
    };
    struct Window {
        Instant start;
        std::uint32_t failures = 0;
    };
    static Key key_of(const LanAddress& from);

    std::mutex mutex_;  // a leaf lock
    std::map<Key, Window> windows_;
};

}  // namespace vokta::cursor_link
