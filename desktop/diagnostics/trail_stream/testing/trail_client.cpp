#include "desktop/diagnostics/trail_stream/testing/trail_client.hpp"

#include <atomic>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>

namespace vokta::trail_stream::testing {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

struct TrailClient::Connection {
    net::io_context context;
    websocket::stream<beast::tcp_stream> ws{context};
    std::atomic<std::size_t> pings{0};
    std::size_t pings_at_message = 0;

    template <class Start>
    beast::error_code run(std::chrono::milliseconds deadline, Start&& start) {
        beast::get_lowest_layer(ws).expires_after(deadline);
        beast::error_code result;
        start([&result](beast::error_code error, auto&&...) { result = error; });
        context.run();
        context.restart();
        return result;
    }
};

TrailClient::TrailClient() : connection_(std::make_unique<Connection>()) {}
TrailClient::~TrailClient() = default;

beast::error_code TrailClient::connect(std::string_view url) {
    constexpr std::string_view prefix = "ws://127.0.0.1:";
    const std::string rest(url.substr(prefix.size()));
    const auto port = static_cast<std::uint16_t>(std::stoi(rest.substr(0, rest.find('/'))));
    auto& c = *connection_;
    c.ws.control_callback([&c](websocket::frame_type kind, beast::string_view) {
        if (kind == websocket::frame_type::ping) ++c.pings;
    });
    const tcp::endpoint server(net::ip::make_address_v4("127.0.0.1"), port);
    if (auto error = c.run(std::chrono::seconds(5), [&](auto handler) {
            beast::get_lowest_layer(c.ws).async_connect(server, std::move(handler));
        })) {
        return error;
    }
    return c.run(std::chrono::seconds(5),
                 [&](auto handler) { c.ws.async_handshake("127.0.0.1", "/trails", std::move(handler)); });
}

beast::error_code TrailClient::send_text(std::string_view text) {
    auto& c = *connection_;
    c.ws.text(true);
    return c.run(std::chrono::seconds(5),
                 [&](auto handler) { c.ws.async_write(net::buffer(text), std::move(handler)); });
}

beast::error_code TrailClient::send_binary(std::string_view bytes) {
    auto& c = *connection_;
    c.ws.binary(true);
    return c.run(std::chrono::seconds(5),
                 [&](auto handler) { c.ws.async_write(net::buffer(bytes), std::move(handler)); });
}

Received TrailClient::read(std::chrono::milliseconds deadline) {
    auto& c = *connection_;
    beast::flat_buffer buffer;
    Received received;
    received.error = c.run(deadline, [&](auto handler) { c.ws.async_read(buffer, std::move(handler)); });
    if (!received.error) {
        received.text = beast::buffers_to_string(buffer.data());
        c.pings_at_message = c.pings;
    }
    return received;
}

std::size_t TrailClient::pings() const { return connection_->pings; }
std::size_t TrailClient::pings_before_last_message() const { return connection_->pings_at_message; }

}  // namespace vokta::trail_stream::testing
