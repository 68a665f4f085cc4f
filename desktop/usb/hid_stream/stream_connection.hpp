#pragma once
// One connection of the report stream, from the WebSocket handshake to its end. Included only by
// the stream's admission, which decides when a connection that presented the token may write.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "desktop/usb/hid_session/session_services.hpp"
#include "platform/clock.hpp"
#include "platform/native_handle.hpp"

namespace vokta::hid_stream {

inline constexpr std::string_view log_target = "vokta_lib::hid_session";

struct ConnectionContext {
    const hid_session::StreamContext& session;
    const std::atomic<bool>& stop;
    std::string_view token;
    std::span<const std::string> allowed_origins;
    // How long a connection may take over its handshake, and then over its token.
    std::chrono::milliseconds token_wait;
    const std::function<std::optional<std::uint32_t>(platform::NativeHandle)>& peer_owner;
    const platform::MonotonicClock& clock;
};

class StreamConnection;

// What a connection tells the admission that holds it; called on the stream's own thread.
class ConnectionOwner {
public:
    // The connection presented the token; the owner calls begin_writing() now or later.
    virtual void token_accepted(StreamConnection& connection) = 0;
    // Called once, when the connection has closed its socket.
    virtual void connection_ended(StreamConnection& connection) = 0;

protected:
    ~ConnectionOwner() = default;
};

class StreamConnection {
public:
    virtual ~StreamConnection() = default;
    // From a connection that presented the token: hands its reports to the worker from now on.
    virtual void begin_writing() = 0;
    // Closes the socket at once, without a close handshake.
    virtual void close_now() = 0;
    // The peer as "address:port"; empty when it could not be read.
    [[nodiscard]] virtual const std::string& peer() const = 0;
};

// Starts serving the connection: its steps run as handlers of the socket's I/O context, and the
// owner hears of it only from those handlers. `context` and `owner` must outlive every handler.
std::shared_ptr<StreamConnection> serve_stream_connection(const ConnectionContext& context, ConnectionOwner& owner,
                                                          boost::asio::ip::tcp::socket socket);

}  // namespace vokta::hid_stream
