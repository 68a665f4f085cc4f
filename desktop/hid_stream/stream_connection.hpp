#pragma once
// One connection of the report stream, from the WebSocket handshake to its end. Included only by
// the stream's accept loop.
#include <atomic>
#include <span>
#include <string>
#include <string_view>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "desktop/hid_session/session_services.hpp"

namespace vokta::hid_stream {

inline constexpr std::string_view log_target = "vokta_lib::hid_session";

struct ConnectionContext {
    const hid_session::StreamContext& session;
    const std::atomic<bool>& stop;
    std::string_view token;
    std::span<const std::string> allowed_origins;
};

// Serves the connection until it ends; runs `io` (which must have no other work) meanwhile.
void serve_stream_connection(const ConnectionContext& context, boost::asio::io_context& io,
                             boost::asio::ip::tcp::socket socket);

}  // namespace vokta::hid_stream
