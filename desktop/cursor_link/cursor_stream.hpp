#pragma once
// The app cursor stream: the engine publishes the pointer's newest position into the process's
// sample slot, and one thread per stream generation, "vokta-cursor-stream", turns it into 8-byte
// cursor packets for the phone's live target, paced at 125 per second over the LAN and 60
// through the bridge, sending only what changed. Also the one-off packets of the cursor: the
// hide packets when the stream stops and the tap flash.
#include <chrono>
#include <cstdint>
#include <vector>

#include "desktop/bridge/app_link/app_link_message.hpp"
#include "desktop/cursor_link/cursor_link_state.hpp"
#include "desktop/cursor_link/cursor_stream_pacer.hpp"

namespace vokta::cursor_link::cursor_stream {

using app_link::CursorPacket;

inline constexpr std::uint8_t kPacketVersion = 0x01;
inline constexpr std::uint8_t kFlagsHidden = 0x00;
inline constexpr std::uint8_t kFlagsVisible = 0x01;
inline constexpr std::uint8_t kFlagsTapFlash = 0x03;
inline constexpr std::size_t kLanHidePackets = 3;
inline constexpr std::size_t kBridgeHidePackets = 1;
// Between the packets of a hide burst through the bridge: one frame at 60 per second.
inline constexpr std::chrono::nanoseconds kBridgeHideSpacing{16'666'667};

enum class SendKind : std::uint8_t { Show = 0, Sample = 1, TapFlash = 2 };

// version, flags, sequence, x, y; little-endian.
CursorPacket build_packet(std::uint8_t flags, std::uint16_t seq, std::uint16_t x, std::uint16_t y);

// Into the process's slot, from the engine thread: percent of the surface on each axis.
void publish_position(double x_percent, double y_percent);

// Microseconds since the process clock origin, on the slot's clock.
std::uint64_t now_us(CursorLinkState& state);

// One packet on the route: through the bridge sender's cursor path (supersedable packets may
// be replaced by newer ones), or as one datagram from the cursor-link socket. True when it left.
bool send_on_route(const MessageOrigin& route, const CursorPacket& packet, bool supersedable, std::uint64_t time_us);

// Builds a position packet with the next sequence number and sends it to the live target, with
// no stream checks. Never Stale.
SendResult send_packet(CursorLinkState& state, std::uint16_t x, std::uint16_t y, bool tap, bool supersedable,
                       std::uint64_t time_us);

// A packet of the stream, under `send_lock`: Stale when the stream is stopped or, when asked to
// check, of another generation.
SendResult send_sample(CursorLinkState& state, bool check_generation, std::uint64_t generation, SendKind kind,
                       std::uint16_t x, std::uint16_t y, std::uint64_t sample_us);

// Starts a new generation and its thread; failures are logged, never returned.
void start(CursorLinkState& state);
// Ends the generation and hides the phone's cursor on the live target (3 packets over the LAN,
// 1 through the bridge); a new start cuts the hide short.
void stop_and_hide(CursorLinkState& state);
// One tap flash at the slot's position, only while the stream runs.
SendResult tap_flash(CursorLinkState& state);
// Whether the stream runs, and its generation, when a hide burst was launched.
struct StreamMark {
    bool enabled = false;
    std::uint64_t generation = 0;
};
StreamMark stream_mark(const CursorLinkState& state);
// The hide burst of a route switch, on its own thread: `packets` one after the other, `spacing`
// apart, until the stream is started or stopped after `launched` (a running stream goes on
// sending, but to the new route, so it does not end the hide on the old one).
void hide_burst(CursorLinkState& state, const MessageOrigin& route, const std::vector<CursorPacket>& packets,
                std::chrono::nanoseconds spacing, StreamMark launched);
// Stops the stream and joins every stream and hide thread: the application's exit.
void shut_down(CursorLinkState& state);

// The engine's host operations for the phone-drawn pointer.
void app_cursor_start(CursorLinkState& state);
void app_cursor_stop(CursorLinkState& state);
void app_cursor_tap_flash(CursorLinkState& state);

}  // namespace vokta::cursor_link::cursor_stream
