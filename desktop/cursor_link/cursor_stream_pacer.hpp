#pragma once
// The cursor stream thread's own bookkeeping, apart from any clock, lock or socket: the route
// it last saw, the rate gate it paces by, the last position that left, the back-off after
// failed sends and its cadence figures. The thread feeds it instants and results; tests do the
// same with made-up instants.
#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>

#include "desktop/base/rate_gate/rate_gate.hpp"
#include "desktop/cursor_link/cursor_link_state.hpp"

namespace vokta::cursor_link::cursor_stream {

enum class SendResult : std::uint8_t { Sent = 0, NoRoute = 1, Failed = 2, Stale = 3 };

inline constexpr std::chrono::nanoseconds kLanInterval{8'000'000};
inline constexpr std::chrono::nanoseconds kBridgeInterval{16'666'666};
inline constexpr std::chrono::seconds kLongestBackoff{1};

// Same origin in every field (address or flag, and the very socket or sender) and the same route
// generation; two absent snapshots are equal.
bool same_snapshot(const std::optional<CursorTarget>& a, const std::optional<CursorTarget>& b);

// 16,666,666 ns through a flagged bridge origin (60 per second), else 8 ms (125 per second).
std::chrono::nanoseconds interval_for(const MessageOrigin& origin);

struct Position {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    friend bool operator==(const Position&, const Position&) = default;
};

// What a pass of the stream does next.
struct Decision {
    bool send = false;
    // Sleeping: until this instant, or with none until a wake.
    std::optional<Instant> deadline;
    // Sleeping until the next new position (else only a wake or the deadline ends the sleep).
    bool idle = false;
    // Sending: the send is made at a pacer deadline.
    bool paced = false;
};

class StreamPacer {
public:
    // Takes a new route snapshot; true when it differed from the stored one (the pacer is then
    // rebuilt, or gone without a route, and the send history forgotten).
    bool take_snapshot(std::optional<CursorTarget> target);
    [[nodiscard]] bool has_route() const { return snapshot_.has_value(); }
    [[nodiscard]] bool has_pacer() const { return gate_.has_value(); }
    [[nodiscard]] const std::optional<CursorTarget>& snapshot() const { return snapshot_; }

    // Between sending now and sleeping, given when the pending position arrived.
    Decision decide(Instant now, std::optional<Instant> pending_since);

    // After a send attempt at `now`: the rate gate steps, and on a failure the back-off grows.
    // True when the loop goes on (false on a stale result).
    bool apply(SendResult result, Instant now, Position sent);
    // The pending position equals the last one sent: nothing goes out.
    [[nodiscard]] bool unchanged(Position position) const { return last_sent_ == position; }
    void note_skip(Instant now);

    [[nodiscard]] std::optional<Instant> retry_at() const { return retry_at_; }
    [[nodiscard]] std::uint32_t failures() const { return failures_; }
    [[nodiscard]] std::optional<Instant> next_deadline() const;
    // The stream rate for the cadence figures: 60 or 125, 1 without a route.
    [[nodiscard]] std::uint64_t rate() const;

    // The sleep that was planned with a deadline, for the lateness of the wake-up.
    std::optional<Instant> wait_target;
    // Whether the previous send was made at a pacer deadline.
    bool paced_flag = false;

private:
    std::optional<CursorTarget> snapshot_;
    std::optional<rate_gate::RateGate> gate_;
    std::optional<Position> last_sent_;
    std::uint32_t failures_ = 0;
    std::optional<Instant> retry_at_;
};

// The cadence figures of one pass through a send (made or skipped) at `now_us`.
void record_cadence(std::uint64_t now_us, bool paced, bool previous_paced, std::uint64_t rate);

}  // namespace vokta::cursor_link::cursor_stream
