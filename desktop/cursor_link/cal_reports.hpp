#pragma once
// The phone's calibration reports read from their words: raw-test readiness, hits and geometry,
// the cursor-context confirmation and the display-dirty reason, and the step that turns a
// received record into an observation of the self-test sweep. None of these logs anything.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "desktop/cursor_link/link_payloads.hpp"

namespace vokta::cursor_link {

struct CursorContextReady {
    std::uint64_t epoch = 0;
    std::uint32_t generation = 0;
    std::int32_t display_id = 0;

    friend bool operator==(const CursorContextReady&, const CursorContextReady&) = default;
};

// Three words: epoch, generation, display id; later words are ignored.
std::optional<CursorContextReady> parse_cursor_context_ready(const std::vector<std::string_view>& words);

// Exactly 7 positional words.
std::optional<CalRawTestReady> parse_raw_test_ready(const std::vector<std::string_view>& words,
                                                    std::string_view session_id, std::uint32_t seq,
                                                    std::string_view raw);

// Exactly 12 positional words.
std::optional<CalRawTestHit> parse_raw_test_hit(const std::vector<std::string_view>& words,
                                                std::string_view session_id);

// key=value words (RAW_TEST_READY2 and RAW_TEST_GEOM); the record's kind follows the name.
std::optional<CalRecord> parse_raw_test_geometry(std::string_view name, std::string_view session_id,
                                                 std::string_view args, std::uint32_t seq);

// The word without any white space, cut to its first 64 characters.
std::string clean_dirty_reason(std::string_view word);

struct SweepHit {
    CalRawTestHit hit;
    std::uint64_t elapsed_ms = 0;
};
struct SweepError {
    std::string text;
};
struct SweepNoMatch {};
using SweepObservation = std::variant<SweepNoMatch, SweepHit, SweepError>;

// "portrait", "landscape", "reverseLandscape" for 0, 1, 2; empty for anything else.
std::string_view orientation_word(int orientation);

// A hit on the expected orientation with action 0, an error record, or no match.
SweepObservation match_sweep_hit(const CalRecord& record, int expected_orientation,
                                 std::chrono::steady_clock::time_point since,
                                 std::chrono::steady_clock::time_point now);

}  // namespace vokta::cursor_link
