#include "desktop/lan/services/lan_server.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <limits>
#include <list>
#include <mutex>
#include <thread>

#include "common/exception_text.hpp"
#include "common/log/log.hpp"
#include "desktop/lan/services/lan_server_connection.hpp"
#include "desktop/lan/services/lan_server_http.hpp"
#include "desktop/lan/services/lan_server_routes.hpp"
#include "platform/thread_name.hpp"

namespace vokta::lan_upload {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace server_detail {

// A connection whose head is still coming; served on the server's thread only.
struct PendingHead {
    PendingHead(tcp::socket accepted, Instant now) : socket(std::move(accepted)), started(now) {}
    tcp::socket socket;
    beast::flat_buffer buffer;
    std::unique_ptr<HeadParser> parser = std::make_unique<HeadParser>();
    Instant started;
};

struct RequestThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace server_detail

using server_detail::PendingHead;
using server_detail::RequestThread;

struct LanServer::Impl : std::enable_shared_from_this<LanServer::Impl> {
    Impl(LanUploadState& shared_state, const ServerServices& given_services, const ServerLimits& given_limits)
        : state(shared_state), services(given_services), limits(given_limits), upload_slots(given_limits.upload_slots),
          tokenless_reports(given_limits.tokenless_reports_per_second) {}

    LanUploadState& state;
    const ServerServices& services;
    const ServerLimits& limits;
    UploadSlots upload_slots;
    ReportRate tokenless_reports;
    std::atomic<bool> stopping{false};

    asio::io_context io;
    tcp::acceptor acceptor{io};
    asio::steady_timer ticker{io};
    std::list<std::shared_ptr<PendingHead>> heads;  // the server's thread only
    std::thread io_thread;

    std::mutex requests_mutex;  // guards `requests`; taken alone
    std::list<RequestThread> requests;
    std::atomic<std::size_t> active{0};
    std::atomic<std::size_t> pending_count{0};

    void accept();
    void read_head(const std::shared_ptr<PendingHead>& pending);
    void head_done(const std::shared_ptr<PendingHead>& pending, beast::error_code error);
    void refuse(const std::shared_ptr<PendingHead>& pending, unsigned status, std::string body);
    void start_request(const std::shared_ptr<PendingHead>& pending);
    void tick();
    void reap(bool all);
};

void LanServer::Impl::accept() {
    acceptor.async_accept([self = shared_from_this()](beast::error_code error, tcp::socket socket) {
        if (self->stopping.load() || error == asio::error::operation_aborted || !self->acceptor.is_open()) {
            return;
        }
        if (!error) {
            auto pending = std::make_shared<PendingHead>(std::move(socket), self->services.clock->now());
            pending->parser->header_limit(static_cast<std::uint32_t>(self->limits.head_bytes));
            // The body's own limit is the route's; an unset limit reads as zero to this parser.
            pending->parser->body_limit(std::numeric_limits<std::uint64_t>::max());
            self->heads.push_back(pending);
            ++self->pending_count;
            self->read_head(pending);
        }
        // A failed accept (no descriptor left, a reset) is one lost connection, not the server's end.
        self->accept();
    });
}

void LanServer::Impl::read_head(const std::shared_ptr<PendingHead>& pending) {
    http::async_read_header(pending->socket, pending->buffer, *pending->parser,
                            [self = shared_from_this(), pending](beast::error_code error, std::size_t) {
                                self->head_done(pending, error);
                            });
}

void LanServer::Impl::head_done(const std::shared_ptr<PendingHead>& pending, beast::error_code error) {
    heads.remove(pending);
    --pending_count;
    if (stopping.load() || !pending->socket.is_open()) {
        return;
    }
    if (error == http::error::header_limit) {
        refuse(pending, 431, error_body("lan_request_head_too_large"));
        return;
    }
    if (error) {
        beast::error_code ignored;
        pending->socket.close(ignored);
        return;
    }
    if (active.load() >= limits.max_requests) {
        refuse(pending, 503, error_body("lan_server_busy"));
        return;
    }
    start_request(pending);
}

void LanServer::Impl::refuse(const std::shared_ptr<PendingHead>& pending, unsigned status, std::string body) {
    auto answer = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(status), 11);
    answer->set(http::field::content_type, "application/json");
    answer->keep_alive(false);
    answer->body() = std::move(body);
    answer->prepare_payload();
    http::async_write(pending->socket, *answer, [pending, answer](beast::error_code, std::size_t) {
        beast::error_code ignored;
        pending->socket.shutdown(tcp::socket::shutdown_send, ignored);
        pending->socket.close(ignored);
    });
}

void LanServer::Impl::start_request(const std::shared_ptr<PendingHead>& pending) {
    beast::error_code error;
    const auto handle = pending->socket.release(error);
    if (error) {
        return;
    }
    const std::scoped_lock lock(requests_mutex);
    if (stopping.load()) {
        tcp::socket closing(io);
        closing.assign(tcp::v4(), handle, error);
        return;
    }
    RequestThread& entry = requests.emplace_back();
    ++active;
    try {
        entry.thread = std::thread([self = shared_from_this(), handle, buffer = std::move(pending->buffer),
                                    parser = std::move(pending->parser), finished = entry.finished]() mutable {
            (void)platform::set_current_thread_name("vokta-lan-req");
            try {
                ConnectionExchange exchange(handle, std::move(buffer), std::move(parser), self->limits,
                                            *self->services.clock, self->stopping);
                RouteContext context{self->state,        self->services,          self->limits,
                                     self->upload_slots, self->tokenless_reports, self->stopping};
                if (exchange.opened()) handle_request(exchange, context);
            } catch (...) {
                VOKTA_LOG_WARN(kLanLogTarget, "lan-upload request failed", {"error", common::current_exception_text()});
            }
            --self->active;
            finished->store(true);
        });
    } catch (...) {
        // No thread for it: the request is dropped.
        --active;
        requests.pop_back();
        tcp::socket closing(io);
        closing.assign(tcp::v4(), handle, error);
    }
}

void LanServer::Impl::tick() {
    const Instant now = services.clock->now();
    for (const auto& pending : heads) {
        if (now - pending->started >= limits.head_time) {
            beast::error_code ignored;
            pending->socket.close(ignored);
        }
    }
    reap(false);
    if (stopping.load()) {
        return;
    }
    ticker.expires_after(limits.tick);
    ticker.async_wait([self = shared_from_this()](beast::error_code error) {
        if (!error) self->tick();
    });
}

void LanServer::Impl::reap(bool all) {
    std::list<RequestThread> ended;
    {
        const std::scoped_lock lock(requests_mutex);
        for (auto at = requests.begin(); at != requests.end();) {
            if (all || at->finished->load()) {
                auto next = std::next(at);
                ended.splice(ended.end(), requests, at);
                at = next;
            } else {
                ++at;
            }
        }
    }
    for (auto& request : ended) {
        if (request.thread.joinable()) request.thread.join();
    }
}

LanServer::LanServer(std::shared_ptr<LanUploadState> state, ServerServices services, ServerLimits limits)
    : state_(std::move(state)), services_(std::move(services)), limits_(limits) {}

LanServer::~LanServer() { stop(); }

std::expected<std::uint16_t, std::string> LanServer::start(std::uint16_t port, std::string_view address) {
    if (impl_) {
        return std::unexpected(std::string("spawn lan-upload thread: the server has started already"));
    }
    auto impl = std::make_shared<Impl>(*state_, services_, limits_);
    beast::error_code error;
    const auto ip = asio::ip::make_address_v4(std::string(address), error);
    if (error) {
        return std::unexpected("bind lan-upload server: " + error.message());
    }
    const auto bind = [&](std::uint16_t at) {
        beast::error_code failed;
        impl->acceptor.close(failed);
        impl->acceptor.open(tcp::v4(), failed);
        if (!failed) impl->acceptor.bind(tcp::endpoint(ip, at), failed);
        if (!failed) impl->acceptor.listen(asio::socket_base::max_listen_connections, failed);
        return failed;
    };
    if (bind(port) && (error = bind(0))) {
        return std::unexpected("bind lan-upload server: " + error.message());
    }
    const std::uint16_t bound = impl->acceptor.local_endpoint(error).port();
    impl->accept();
    impl->tick();
    try {
        impl->io_thread = std::thread([impl] {
            (void)platform::set_current_thread_name("vokta-lan-upload");
            impl->io.run();
        });
    } catch (...) {
        impl->acceptor.close(error);
        return std::unexpected("spawn lan-upload thread: " + common::current_exception_text());
    }
    impl_ = std::move(impl);
    state_->set_port(bound);
    return bound;
}

void LanServer::stop() {
    if (!impl_) {
        return;
    }
    {
        const std::scoped_lock lock(impl_->requests_mutex);
        impl_->stopping.store(true);
    }
    asio::post(impl_->io, [impl = impl_] {
        beast::error_code ignored;
        impl->acceptor.close(ignored);
        impl->ticker.cancel();
        for (const auto& pending : impl->heads) pending->socket.close(ignored);
    });
    if (impl_->io_thread.joinable()) impl_->io_thread.join();
    impl_->upload_slots.wake_all();
    impl_->reap(true);
    impl_.reset();
}

std::size_t LanServer::active_requests() const { return impl_ ? impl_->active.load() : 0; }

std::size_t LanServer::pending_heads() const { return impl_ ? impl_->pending_count.load() : 0; }

std::size_t LanServer::waiting_uploads() const { return impl_ ? impl_->upload_slots.waiting() : 0; }

}  // namespace vokta::lan_upload
