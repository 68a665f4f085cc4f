#include "desktop/lan/services/lan_server.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <algorithm>
#include <limits>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "common/exception_text.hpp"
#include "common/log/log.hpp"
#include "desktop/lan/services/lan_server_connection.hpp"
#include "desktop/lan/services/lan_server_http.hpp"
#include "desktop/lan/services/lan_server_places.hpp"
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
    PendingHead(tcp::socket accepted, std::string from, Instant now)
        : socket(std::move(accepted)), source(std::move(from)), started(now) {}
    tcp::socket socket;
    beast::flat_buffer buffer;
    std::unique_ptr<HeadParser> parser = std::make_unique<HeadParser>();
    std::string source;  // the peer's address
    Instant started;
    bool listed = true;  // still counted among the pending heads
};

// The most newcomers taken and closed in one go when no descriptor is left, before accepting rests.
constexpr std::size_t kShedAtOnce = 256;

bool out_of_descriptors(const beast::error_code& error) {
    return error == asio::error::no_descriptors || error == std::errc::too_many_files_open_in_system;
}

bool out_of_memory(const beast::error_code& error) {
    return error == asio::error::no_buffer_space || error == asio::error::no_memory;
}

struct RequestThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace server_detail

using server_detail::kShedAtOnce;
using server_detail::out_of_descriptors;
using server_detail::out_of_memory;
using server_detail::PendingHead;
using server_detail::RequestThread;

struct LanServer::Impl : std::enable_shared_from_this<LanServer::Impl> {
    Impl(LanUploadState& shared_state, const ServerServices& given_services, const ServerLimits& given_limits)
        : state(shared_state),
          services(given_services),
          limits(given_limits),
          upload_slots(given_limits.upload_slots),
          tokenless_reports(given_limits.tokenless_reports_per_second),
          request_places(given_limits.requests_per_source, given_limits.max_requests),
          tokenless_places(given_limits.tokenless_per_source, given_limits.tokenless_at_once) {}

    LanUploadState& state;
    const ServerServices& services;
    const ServerLimits& limits;
    UploadSlots upload_slots;
    ReportRate tokenless_reports;
    SourcePlaces request_places;    // one for each request thread
    SourcePlaces tokenless_places;  // one more for each report without a token
    std::atomic<bool> stopping{false};

    asio::io_context io;
    tcp::acceptor acceptor{io};
    asio::steady_timer ticker{io};
    // The server's thread only: the pending heads, oldest first, and how many each address has;
    // a descriptor held back to take a newcomer with and close it when the process has none left;
    // while accepting rests, when it resumes; whether that rest has been logged since the last
    // accept that worked.
    std::list<std::shared_ptr<PendingHead>> heads;
    std::map<std::string, std::size_t, std::less<>> heads_by_source;
    tcp::socket spare{io};
    std::optional<Instant> accept_resumes;
    bool shortage_logged = false;
    std::atomic<bool> resting{false};  // accept_resumes is set, for other threads
    std::atomic<bool> wake_set{false};  // the ticker waits, for other threads
    std::thread io_thread;

    std::mutex requests_mutex;  // guards `requests`; taken alone
    std::list<RequestThread> requests;
    std::atomic<std::size_t> pending_count{0};
    std::atomic<std::size_t> bodies_being_read{0};

    void accept();
    void admit(tcp::socket socket);
    void put_out_oldest(const std::string* source);
    // An address holding the most pending heads; only while there are some.
    const std::string& busiest_source() const;
    void unlist(const std::shared_ptr<PendingHead>& pending);
    void shed();
    void rest(const beast::error_code& cause);
    void read_head(const std::shared_ptr<PendingHead>& pending);
    void head_done(const std::shared_ptr<PendingHead>& pending, beast::error_code error);
    void refuse(const std::shared_ptr<PendingHead>& pending, unsigned status, std::string body);
    void start_request(const std::shared_ptr<PendingHead>& pending, SourcePlaces::Place request_place,
                       std::optional<SourcePlaces::Place> report_place);
    void tick();
    void set_deadline_wake();
    void reap(bool all);
};

void LanServer::Impl::accept() {
    acceptor.async_accept([self = shared_from_this()](beast::error_code error, tcp::socket socket) {
        if (self->stopping.load() || error == asio::error::operation_aborted || !self->acceptor.is_open()) {
            return;
        }
        if (!error) {
            self->shortage_logged = false;
            self->admit(std::move(socket));
        } else if (out_of_descriptors(error)) {
            self->shed();
            return self->rest(error);
        } else if (out_of_memory(error)) {
            return self->rest(error);
        }
        // Any other failed accept (a reset before it was taken) is one lost connection.
        self->accept();
    });
}

void LanServer::Impl::admit(tcp::socket socket) {
    beast::error_code error;
    const auto peer = socket.remote_endpoint(error);
    if (error) {
        socket.close(error);
        return;
    }
    std::string source = peer.address().to_string();
    // A newcomer puts out the oldest head of its own address when that has its share, else, when
    // all places are taken, the oldest of an address holding the most, so that a flood from many
    // addresses ends its own heads before a phone's.
    if (const auto at = heads_by_source.find(source);
        at != heads_by_source.end() && at->second >= limits.heads_per_source) {
        put_out_oldest(&source);
    } else if (heads.size() >= limits.pending_heads && !heads.empty()) {
        const std::string busiest = busiest_source();
        put_out_oldest(&busiest);
    }
    auto pending = std::make_shared<PendingHead>(std::move(socket), std::move(source), services.clock->now());
    pending->parser->header_limit(static_cast<std::uint32_t>(limits.head_bytes));
    // The body's own limit is the route's; an unset limit reads as zero to this parser.
    pending->parser->body_limit(std::numeric_limits<std::uint64_t>::max());
    heads.push_back(pending);
    ++heads_by_source[pending->source];
    ++pending_count;
    set_deadline_wake();
    read_head(pending);
}

const std::string& LanServer::Impl::busiest_source() const {
    return std::max_element(heads_by_source.begin(), heads_by_source.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

// Closes the oldest pending head of `source`, or of all when none is given.
void LanServer::Impl::put_out_oldest(const std::string* source) {
    const auto at = std::find_if(heads.begin(), heads.end(),
                                 [&](const auto& pending) { return source == nullptr || pending->source == *source; });
    if (at == heads.end()) {
        return;
    }
    const auto oldest = *at;
    unlist(oldest);
    beast::error_code ignored;
    oldest->socket.close(ignored);
}

void LanServer::Impl::unlist(const std::shared_ptr<PendingHead>& pending) {
    if (!pending->listed) {
        return;
    }
    pending->listed = false;
    heads.remove(pending);
    if (const auto at = heads_by_source.find(pending->source); at != heads_by_source.end() && --at->second == 0) {
        heads_by_source.erase(at);
    }
    --pending_count;
}

// No descriptor left: the spare one is given up to take each waiting newcomer and close it at
// once, so that its phone hears now instead of hanging in the backlog; then it is taken back.
void LanServer::Impl::shed() {
    beast::error_code ignored;
    spare.close(ignored);
    for (std::size_t i = 0; i < kShedAtOnce; ++i) {
        tcp::socket newcomer(io);
        beast::error_code error;
        acceptor.accept(newcomer, error);
        if (error) break;
        newcomer.close(ignored);
    }
    spare.open(tcp::v4(), ignored);
}

// Accepting again at once would fail again at once: it rests until the tick sees the pause out.
void LanServer::Impl::rest(const beast::error_code& cause) {
    accept_resumes = services.clock->now() + limits.accept_pause;
    resting.store(true);
    set_deadline_wake();
    if (!shortage_logged) {
        shortage_logged = true;
        VOKTA_LOG_WARN(kLanLogTarget, "lan-upload accepting paused", {"error", cause.message()});
    }
}

void LanServer::Impl::read_head(const std::shared_ptr<PendingHead>& pending) {
    http::async_read_header(pending->socket, pending->buffer, *pending->parser,
                            [self = shared_from_this(), pending](beast::error_code error, std::size_t) {
                                self->head_done(pending, error);
                            });
}

void LanServer::Impl::head_done(const std::shared_ptr<PendingHead>& pending, beast::error_code error) {
    unlist(pending);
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
    auto request_place = request_places.take(pending->source);
    if (!request_place) {
        refuse(pending, 503, error_body("lan_server_busy"));
        return;
    }
    // A report nobody paired is refused before it takes a request thread, whose end waits on
    // the phone.
    const auto& head = pending->parser->get();
    const bool tokenless = is_tokenless_report({head.method_string().data(), head.method_string().size()},
                                               {head.target().data(), head.target().size()});
    auto report_place = tokenless ? tokenless_places.take(pending->source) : std::nullopt;
    if (tokenless && !report_place) {
        refuse(pending, 429, error_body("lan_rate_limited"));
        return;
    }
    start_request(pending, std::move(*request_place), std::move(report_place));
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

void LanServer::Impl::start_request(const std::shared_ptr<PendingHead>& pending, SourcePlaces::Place request_place,
                                    std::optional<SourcePlaces::Place> report_place) {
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
    try {
        entry.thread = std::thread([self = shared_from_this(), handle, buffer = std::move(pending->buffer),
                                    parser = std::move(pending->parser), finished = entry.finished,
                                    places = std::make_pair(std::optional(std::move(request_place)),
                                                            std::move(report_place))]() mutable {
            (void)platform::set_current_thread_name("vokta-lan-req");
            try {
                ConnectionExchange exchange(handle, std::move(buffer), std::move(parser), self->limits,
                                            *self->services.clock, self->stopping, self->bodies_being_read);
                RouteContext context{self->state,        self->services,          self->limits,
                                     self->upload_slots, self->tokenless_reports, self->stopping};
                if (exchange.opened()) handle_request(exchange, context);
            } catch (...) {
                VOKTA_LOG_WARN(kLanLogTarget, "lan-upload request failed", {"error", common::current_exception_text()});
            }
            // The places go with the connection, before the thread counts as finished; the request
            // place last, so no request counted as active means no place of any kind is held.
            places.second.reset();
            places.first.reset();
            finished->store(true);
            // Its thread is joined on the server's thread, which needs no tick for it.
            asio::post(self->io, [weak = self->weak_from_this()] {
                if (const auto server = weak.lock()) server->reap(false);
            });
        });
    } catch (...) {
        // No thread for it: the request is dropped (its places went with the thread's function).
        requests.pop_back();
        tcp::socket closing(io);
        closing.assign(tcp::v4(), handle, error);
    }
}

void LanServer::Impl::tick() {
    wake_set.store(false);
    const Instant now = services.clock->now();
    // Oldest first: the heads past their time are at the front.
    while (!heads.empty() && now - heads.front()->started >= limits.head_time) {
        put_out_oldest(nullptr);
    }
    reap(false);
    if (stopping.load()) {
        return;
    }
    if (accept_resumes && now >= *accept_resumes) {
        accept_resumes.reset();
        resting.store(false);
        beast::error_code ignored;
        if (!spare.is_open()) spare.open(tcp::v4(), ignored);
        accept();
    }
    set_deadline_wake();
}

// The thread wakes only while a deadline is pending: a head still coming, or accepting at rest.
// The system clock runs with the timer's own, so it sleeps until the deadline; a clock a test
// steers may be moved at any time, so it looks at it every tick meanwhile.
void LanServer::Impl::set_deadline_wake() {
    std::optional<Instant> due;
    if (!heads.empty()) due = heads.front()->started + limits.head_time;
    if (accept_resumes) due = due ? std::min(*due, *accept_resumes) : *accept_resumes;
    if (!due || stopping.load()) {
        return;
    }
    const auto wake = services.clock == &platform::system_monotonic_clock()
                          ? *due
                          : std::chrono::steady_clock::now() + limits.tick;
    if (wake_set.load() && ticker.expiry() <= wake) {
        return;
    }
    // A new expiry cancels the wait set before; its handler sees operation_aborted.
    ticker.expires_at(wake);
    wake_set.store(true);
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
        // Newcomers shed for want of a descriptor are taken without waiting for one.
        if (!failed) impl->acceptor.non_blocking(true, failed);
        return failed;
    };
    if (bind(port) && (error = bind(0))) {
        return std::unexpected("bind lan-upload server: " + error.message());
    }
    const std::uint16_t bound = impl->acceptor.local_endpoint(error).port();
    beast::error_code no_spare;
    impl->spare.open(tcp::v4(), no_spare);
    impl->accept();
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

std::size_t LanServer::active_requests() const { return impl_ ? impl_->request_places.taken() : 0; }

std::size_t LanServer::pending_heads() const { return impl_ ? impl_->pending_count.load() : 0; }

std::size_t LanServer::waiting_uploads() const { return impl_ ? impl_->upload_slots.waiting() : 0; }

std::size_t LanServer::bodies_being_read() const { return impl_ ? impl_->bodies_being_read.load() : 0; }

bool LanServer::accepting() const { return impl_ && !impl_->resting.load(); }

bool LanServer::deadline_wake_set() const { return impl_ && impl_->wake_set.load(); }

}  // namespace vokta::lan_upload
