#pragma once
// Telling the phone which display and content box the desktop's cursor is mapped to, and waiting
// for its confirmation over five sends (1.94 s in all); and the trusted phone's app version for
// the log bundle.
#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

#include "desktop/cursor_link/cursor_link.hpp"

namespace vokta::cursor_link {

inline constexpr std::array<std::chrono::milliseconds, 5> kContextAttemptWaits{
    std::chrono::milliseconds(120), std::chrono::milliseconds(200), std::chrono::milliseconds(320),
    std::chrono::milliseconds(500), std::chrono::milliseconds(800)};

struct CursorContext {
    std::uint64_t epoch = 0;
    std::uint32_t generation = 0;
    std::string topology_kind;
    std::int32_t cursor_display_id = 0;
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
};

// "CURSOR_CONTEXT <epoch> <generation> <kind> <display> <x> <y> <w> <h> content_v1", the box in
// fixed point with two decimals.
std::string cursor_context_text(const CursorContext& context);

// A kind that is not empty and holds no white space or control character: one word on the wire.
bool is_topology_kind_word(std::string_view kind);

// True once the phone confirmed this epoch, generation and display id; false after five sends
// without; "no_peer" without a live route, "cursor_context_invalid" for a kind that is not one
// word (nothing sent either way).
std::expected<bool, std::string> send_cursor_context(CursorLink& link, const CursorContext& context);

// The trusted phone's app version from the trust store; empty when none is trusted.
std::string trusted_app_version(const CursorLink& link);

}  // namespace vokta::cursor_link
