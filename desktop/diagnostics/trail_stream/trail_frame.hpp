#pragma once
// What the engine publishes to the finger-trail stream, and the text of one frame message: the
// virtual cursor, the slots that are down as [slot, 1, x, y] and the engine time.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vokta::trail_stream {

inline constexpr std::size_t finger_slots = 10;

struct TrailFinger {
    double x = 0;
    bool down = false;
    double y = 0;
};

struct TrailFrame {
    std::optional<std::pair<double, double>> cursor;
    std::array<TrailFinger, finger_slots> fingers{};
    double timestamp_ms = 0;
};

std::string frame_message(const TrailFrame& frame);

// The counts of one perf period.
struct TrailPerf {
    std::uint64_t coalesced = 0;
    std::uint64_t published = 0;
    std::uint64_t publish_total_ns = 0;
    std::uint64_t publish_max_ns = 0;
    std::uint64_t sent = 0;
    std::uint64_t send_total_ns = 0;
    std::uint64_t send_max_ns = 0;
};

// {"kind":"runtime-perf","metrics":{...},"ts":ts}.
std::string perf_line(const TrailPerf& perf, std::string_view ts);

// Whether the first message admits the client: a text message of exactly the token's bytes,
// compared in constant time.
bool admits(bool is_text, std::string_view message, std::string_view token);

}  // namespace vokta::trail_stream
