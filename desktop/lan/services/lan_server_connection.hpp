#pragma once
// The request thread's side of one connection: the socket on an I/O context of its own, every
// read and write bounded by the idle time-out and the whole body or answer by its own time, on
// the injected clock, and the Exchange the routes use. Only the server's source files include
// it (it brings Beast in).
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <memory>
#include <optional>

#include "desktop/lan/services/lan_server.hpp"
#include "desktop/lan/services/lan_server_exchange.hpp"

namespace vokta::lan_upload {

using HeadParser = boost::beast::http::request_parser<boost::beast::http::empty_body>;

class ConnectionExchange final : public Exchange {
public:
    ConnectionExchange(boost::asio::ip::tcp::socket::native_handle_type handle, boost::beast::flat_buffer buffer,
                       std::unique_ptr<HeadParser> head, const ServerLimits& limits,
                       const platform::MonotonicClock& clock, const std::atomic<bool>& stopping,
                       std::atomic<std::size_t>& bodies_being_read);
    ~ConnectionExchange() override;

    std::string_view method() const override;
    std::string_view target() const override;
    std::optional<std::string> header(std::string_view name) const override;
    Body read_body(std::size_t limit) override;
    void respond(unsigned status, const HeaderList& headers, std::string_view body) override;
    bool respond_stream(unsigned status, const HeaderList& headers, std::uint64_t size,
                        const std::function<std::size_t(char*, std::size_t)>& fill) override;

    bool opened() const { return socket_.is_open(); }

private:
    // Runs one operation to its end, or cancels it when the phone stays quiet past the idle
    // time-out, `deadline` passes or the server stops.
    template <class Start>
    boost::system::error_code run_io(Start start, Instant deadline);
    // When a body or an answer of `bytes` begun now must be done.
    Instant whole_deadline(std::uint64_t bytes) const;
    // Shuts the sending side and reads what the phone still sends for a moment, so that an
    // answer given before its body was read is not lost to a reset.
    void linger();
    // The head, in the body parser once the body is being read.
    const boost::beast::http::request_header<>& head() const {
        return body_ ? static_cast<const boost::beast::http::request_header<>&>(body_->get()) : head_->get();
    }

    boost::asio::io_context io_;
    boost::asio::ip::tcp::socket socket_;
    boost::beast::flat_buffer buffer_;
    std::unique_ptr<HeadParser> head_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::buffer_body>> body_;
    Instant body_deadline_{};
    const ServerLimits& limits_;
    const platform::MonotonicClock& clock_;
    const std::atomic<bool>& stopping_;
    std::atomic<std::size_t>& bodies_being_read_;  // counts this one while read_body runs
    bool answered_ = false;
};

}  // namespace vokta::lan_upload
