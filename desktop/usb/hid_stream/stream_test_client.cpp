#include "desktop/usb/hid_stream/stream_test_client.hpp"

#include <chrono>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace vokta::hid_stream::testing {

using tcp = net::ip::tcp;

struct StreamClient::Connection {
    template <class Start>
    beast::error_code await(Start&& start) {
        std::optional<beast::error_code> result;
        start([&result](beast::error_code error, auto&&...) { result = error; });
        io.restart();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!result && io.run_one_until(deadline) != 0) {
        }
        if (result) return *result;
        beast::error_code ignored;
        ws.next_layer().close(ignored);
        io.restart();
        io.run();
        return net::error::timed_out;
    }

    net::io_context io;
    websocket::stream<tcp::socket> ws{io};
    beast::flat_buffer buffer;
};

StreamClient::StreamClient() : connection_(std::make_unique<Connection>()) {}

StreamClient::~StreamClient() = default;

beast::error_code StreamClient::connect(std::uint16_t port, std::optional<std::string> origin,
                                        const std::string& local_address) {
    auto& c = *connection_;
    beast::error_code error;
    tcp::socket& socket = c.ws.next_layer();
    socket.open(tcp::v4(), error);
    if (!error) socket.bind(tcp::endpoint(net::ip::make_address(local_address), 0), error);
    if (error) return error;
    const tcp::endpoint server(net::ip::address_v4::loopback(), port);
    if (auto connected = c.await([&](auto done) { socket.async_connect(server, done); })) return connected;
    // As browsers do: a report is not held back until the token before it is acknowledged.
    socket.set_option(tcp::no_delay(true), error);
    if (origin) {
        c.ws.set_option(websocket::stream_base::decorator(
            [origin = *origin](websocket::request_type& request) { request.set(beast::http::field::origin, origin); }));
    }
    return c.await([&](auto done) { c.ws.async_handshake("127.0.0.1:" + std::to_string(port), "/hid", done); });
}

beast::error_code StreamClient::send_text(std::string_view text) {
    auto& c = *connection_;
    c.ws.text(true);
    return c.await([&](auto done) { c.ws.async_write(net::buffer(text), done); });
}

beast::error_code StreamClient::send_binary(const std::vector<std::uint8_t>& bytes) {
    auto& c = *connection_;
    c.ws.binary(true);
    return c.await([&](auto done) { c.ws.async_write(net::buffer(bytes), done); });
}

beast::error_code StreamClient::ping() {
    auto& c = *connection_;
    return c.await([&](auto done) { c.ws.async_ping({}, done); });
}

beast::error_code StreamClient::close() {
    auto& c = *connection_;
    return c.await([&](auto done) { c.ws.async_close(websocket::close_code::normal, done); });
}

beast::error_code StreamClient::read_until_closed() {
    auto& c = *connection_;
    for (;;) {
        c.buffer.consume(c.buffer.size());
        if (auto error = c.await([&](auto done) { c.ws.async_read(c.buffer, done); })) return error;
    }
}

std::uint16_t StreamClient::local_port() const {
    beast::error_code error;
    const auto local = connection_->ws.next_layer().local_endpoint(error);
    return error ? 0 : local.port();
}

}  // namespace vokta::hid_stream::testing
