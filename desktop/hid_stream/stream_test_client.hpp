#pragma once
// A WebSocket client of the report stream for tests: each operation runs on its own I/O context
// and gives up after a generous deadline, so a broken server fails a test instead of hanging it.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace vokta::hid_stream::testing {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

class StreamClient {
public:
    // Connects from `local_address` to the stream on 127.0.0.1 and runs the WebSocket handshake.
    beast::error_code connect(std::uint16_t port, std::optional<std::string> origin = std::nullopt,
                              const std::string& local_address = "127.0.0.1") {
        beast::error_code error;
        tcp::socket& socket = ws_.next_layer();
        socket.open(tcp::v4(), error);
        if (!error) socket.bind(tcp::endpoint(net::ip::make_address(local_address), 0), error);
        if (error) return error;
        const tcp::endpoint server(net::ip::address_v4::loopback(), port);
        if (auto connected = await([&](auto done) { socket.async_connect(server, done); })) return connected;
        if (origin) {
            ws_.set_option(websocket::stream_base::decorator(
                [origin = *origin](websocket::request_type& request) { request.set(beast::http::field::origin, origin); }));
        }
        return await([&](auto done) { ws_.async_handshake("127.0.0.1:" + std::to_string(port), "/hid", done); });
    }

    beast::error_code send_text(std::string_view text) {
        ws_.text(true);
        return await([&](auto done) { ws_.async_write(net::buffer(text), done); });
    }

    beast::error_code send_binary(const std::vector<std::uint8_t>& bytes) {
        ws_.binary(true);
        return await([&](auto done) { ws_.async_write(net::buffer(bytes), done); });
    }

    beast::error_code ping() {
        return await([&](auto done) { ws_.async_ping({}, done); });
    }

    // Sends a close frame and waits for the server's answer.
    beast::error_code close() {
        return await([&](auto done) { ws_.async_close(websocket::close_code::normal, done); });
    }

    // Reads until the server ends the connection; the error that ended the read.
    beast::error_code read_until_closed() {
        for (;;) {
            buffer_.consume(buffer_.size());
            if (auto error = await([&](auto done) { ws_.async_read(buffer_, done); })) return error;
        }
    }

private:
    template <class Start>
    beast::error_code await(Start&& start) {
        std::optional<beast::error_code> result;
        start([&result](beast::error_code error, auto&&...) { result = error; });
        io_.restart();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!result && io_.run_one_until(deadline) != 0) {
        }
        if (result) return *result;
        beast::error_code ignored;
        ws_.next_layer().close(ignored);
        io_.restart();
        io_.run();
        return net::error::timed_out;
    }

    net::io_context io_;
    websocket::stream<tcp::socket> ws_{io_};
    beast::flat_buffer buffer_;
};

}  // namespace vokta::hid_stream::testing
