#pragma once
// A WebSocket client of the report stream for tests: each operation runs on its own I/O context
// and gives up after a generous deadline, so a broken server fails a test instead of hanging it.
// Beast stays in the .cpp file, compiled once for every test program that uses the client.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/error.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/websocket/error.hpp>

namespace vokta::hid_stream::testing {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

class StreamClient {
public:
    StreamClient();
    ~StreamClient();
    StreamClient(const StreamClient&) = delete;
    StreamClient& operator=(const StreamClient&) = delete;

    // Connects from `local_address` to the stream on 127.0.0.1 and runs the WebSocket handshake.
    beast::error_code connect(std::uint16_t port, std::optional<std::string> origin = std::nullopt,
                              const std::string& local_address = "127.0.0.1");
    beast::error_code send_text(std::string_view text);
    beast::error_code send_binary(const std::vector<std::uint8_t>& bytes);
    beast::error_code ping();
    // Sends a close frame and waits for the server's answer.
    beast::error_code close();
    // Reads until the server ends the connection; the error that ended the read.
    beast::error_code read_until_closed();
    // The client's own port, as the server logs it in "127.0.0.1:<port>"; 0 when not connected.
    [[nodiscard]] std::uint16_t local_port() const;

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

}  // namespace vokta::hid_stream::testing
