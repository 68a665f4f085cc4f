#pragma once
// Which connections the report stream serves: up to `waiting_connection_limit` at once waiting
// for their handshake and token, side by side, and one writer. While a writer streams the
// listener is not accepted from, so a second client waits in its backlog until the writer ends
// and then presents the token like any other. Included only by the stream's accept loop.
#include <chrono>
#include <cstddef>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "desktop/usb/hid_stream/stream_connection.hpp"

namespace vokta::hid_stream {

// The web app holds one connection and reconnects one at a time, so a few places suffice for
// it; 16 bounds the sockets and buffers that a local flood of silent connections can pin.
// When every place is taken a newcomer takes the place of the connection that has waited
// longest among those of the user holding the most places: a flood from one user's programs
// then only pushes out its own connections, and among one user's connections the oldest is the
// one least likely to be real, as a real client presents its token within a round trip.
inline constexpr std::size_t waiting_connection_limit = 16;
// One line per interval tells of dropped connections, with the count left unlogged before it.
inline constexpr std::chrono::seconds dropped_log_interval{10};

// Accepts and serves connections until the stop flag is seen or an accept fails; runs `io`, the
// acceptor's I/O context, which must have no other work, until every connection has ended.
void serve_stream_listener(const ConnectionContext& context, boost::asio::io_context& io,
                           boost::asio::ip::tcp::acceptor& acceptor);

}  // namespace vokta::hid_stream
