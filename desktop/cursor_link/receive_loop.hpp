#pragma once
// The receive side of the cursor-link socket: the port it binds, each datagram's way to
// discovery or the dispatcher, the peer liveness watch, and the one send operation of the
// handlers' replies.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "desktop/cursor_link/cursor_link.hpp"

namespace vokta::cursor_link {

inline constexpr std::uint16_t kDefaultCursorPort = 8422;
inline constexpr std::size_t kReceiveBuffer = 8192;
// The socket's receive time-out, and the longest wait between liveness checks while a peer is
// recorded; without one the loop waits for a datagram or a wake.
inline constexpr std::chrono::milliseconds kReceiveTimeout{1000};
inline constexpr std::chrono::milliseconds kReceiveFailurePause{100};
inline constexpr std::chrono::seconds kPeerTimeout{6};
inline constexpr std::string_view kDiscoveryPrefix = "VTDISCOVER/1 ";

// VOKTA_CURSOR_PORT when it holds a 16-bit decimal (white space around it and one leading "+"
// allowed), else 8422.
std::uint16_t chosen_cursor_port();

// One received datagram: decoded (invalid UTF-8 replaced) into a buffer kept between calls,
// trimmed, then answered as discovery or dispatched. Nothing is allocated for a message the
// route gate refuses.
class DatagramHandler {
public:
    DatagramHandler(CursorLink& link, std::shared_ptr<LanSocket> socket);
    // True when it was a discovery request.
    bool handle(AppHandle& app, std::span<const std::uint8_t> bytes, const LanAddress& from);

private:
    CursorLink& link_;
    const std::shared_ptr<LanSocket> socket_;
    std::string text_;
};

// Ends each route whose last message is more than 6 s old; tells the calibration log when no
// route is left, then reports the link's status.
void check_peer_liveness(CursorLink& link, AppHandle& app);

// One text message to the origin: a datagram from the cursor-link socket, or a text message on
// the bridge route's framed sender. A failed send is dropped.
void send_text(const MessageOrigin& origin, std::string_view text);

}  // namespace vokta::cursor_link
