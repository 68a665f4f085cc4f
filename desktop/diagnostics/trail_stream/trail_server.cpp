#include "desktop/diagnostics/trail_stream/trail_server.hpp"

#include <thread>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>

#include "common/hex.hpp"
#include "common/log/log.hpp"
#include "common/uuid.hpp"
#include "desktop/diagnostics/runtime_perf/perf_log.hpp"
#include "platform/random.hpp"
#include "platform/thread_name.hpp"

namespace vokta::trail_stream {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

struct TrailStream::Listener {
    net::io_context context;
    tcp::acceptor acceptor{context};
    tcp::endpoint local;
    std::string token;
};

// One client with its own I/O context, so its thread runs its operations alone.
struct TrailStream::Connection {
    net::io_context context;
    std::optional<websocket::stream<beast::tcp_stream>> ws;

    // Runs one asynchronous step to its end, bounded by `timeout` (none: unbounded).
    template <class Start>
    beast::error_code run(std::optional<std::chrono::milliseconds> timeout, Start&& start) {
        auto& lowest = beast::get_lowest_layer(*ws);
        if (timeout) {
            lowest.expires_after(*timeout);
        } else {
            lowest.expires_never();
        }
        beast::error_code result;
        start([&result](beast::error_code error, auto&&...) { result = error; });
        context.run();
        context.restart();
        return result;
    }
};

namespace {

std::uint64_t nanos_since(Clock::time_point t0) {
    const auto span = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count();
    return span < 0 ? 0 : static_cast<std::uint64_t>(span);
}

void raise_max(std::atomic<std::uint64_t>& max, std::uint64_t value) {
    std::uint64_t seen = max.load(std::memory_order_relaxed);
    while (value > seen && !max.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}

// Ends a sender without a warning: the peer closed, the connection is gone, or the peer broke
// the protocol.
bool quiet_send_error(const beast::error_code& error) {
    return error == websocket::error::closed || error == net::error::eof || error == net::error::connection_reset ||
           error == net::error::broken_pipe || error == net::error::not_connected ||
           error == net::error::operation_aborted || error == websocket::condition::protocol_violation;
}

}  // namespace

std::string make_token() {
    common::UuidBytes bytes{};
    if (!platform::system_random().fill(bytes)) {
        return {};
    }
    return common::hex_encode(common::as_uuid_v4(bytes));
}

std::shared_ptr<TrailStream> TrailStream::create(TrailOptions options) {
    return std::make_shared<TrailStream>(std::move(options));
}

std::expected<TrailEndpoint, std::string> TrailStream::endpoint(PerfAppend append) {
    const std::scoped_lock lock(endpoint_mutex_);
    if (stopping_.load(std::memory_order_acquire)) {
        return std::unexpected(std::string("trail stream is shut down"));
    }
    if (endpoint_) {
        return *endpoint_;
    }
    auto listener = std::make_shared<Listener>();
    beast::error_code error;
    const tcp::endpoint loopback(net::ip::make_address_v4("127.0.0.1"), 0);
    listener->acceptor.open(loopback.protocol(), error);
    if (!error) listener->acceptor.bind(loopback, error);
    if (!error) listener->acceptor.listen(net::socket_base::max_listen_connections, error);
    if (error) {
        return std::unexpected("bind trail stream socket: " + error.message());
    }
    const tcp::endpoint local = listener->acceptor.local_endpoint(error);
    if (error) {
        return std::unexpected("trail stream local_addr: " + error.message());
    }
    listener->local = local;
    listener->token = make_token();
    if (listener->token.empty()) {
        return std::unexpected(std::string("trail stream token: system random source failed"));
    }
    TrailEndpoint made{"ws://127.0.0.1:" + std::to_string(local.port()) + "/trails", listener->token};
    append_ = std::move(append);
    thread_started();
    try {
        std::thread([self = shared_from_this(), listener] {
            (void)platform::set_current_thread_name("vokta-trail-stream");
            self->listen(listener);
            self->thread_ended();
        }).detach();
    } catch (const std::system_error& e) {
        thread_ended();
        return std::unexpected(std::string("spawn trail stream thread: ") + e.what());
    }
    listener_ = listener;
    VOKTA_LOG_INFO(log_target, "trail stream listening", {"url", made.url});
    endpoint_ = made;
    return made;
}

void TrailStream::listen(const std::shared_ptr<Listener>& listener) {
    for (;;) {
        auto connection = std::make_unique<Connection>();
        tcp::socket socket(connection->context);
        beast::error_code error;
        listener->acceptor.accept(socket, error);
        if (stopping_.load(std::memory_order_acquire)) {
            return;
        }
        if (error) {
            continue;
        }
        beast::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        connection->ws.emplace(std::move(socket));
        if (!admit(*connection, listener->token)) {
            continue;
        }
        if (stopping_.load(std::memory_order_acquire)) {
            return;
        }
        const std::uint64_t generation = generation_.fetch_add(1, std::memory_order_acq_rel) + 1;
        thread_started();
        try {
            std::thread([self = shared_from_this(), c = std::move(connection), generation]() mutable {
                (void)platform::set_current_thread_name("vokta-trail-cast");
                self->broadcast(std::move(c), generation);
                self->thread_ended();
            }).detach();
        } catch (const std::system_error& e) {
            thread_ended();
            VOKTA_LOG_WARN(log_target, "spawn trail broadcaster failed", {"e", std::string(e.what())});
        }
    }
}

bool TrailStream::admit(Connection& connection, const std::string& token) {
    auto& ws = *connection.ws;
    const beast::error_code accepted = connection.run(options_.admit_timeout,
                                                      [&](auto handler) { ws.async_accept(std::move(handler)); });
    if (accepted) {
        VOKTA_LOG_WARN(log_target, "trail stream websocket accept failed", {"e", accepted.message()});
        return false;
    }
    beast::flat_buffer buffer;
    const beast::error_code read = connection.run(options_.admit_timeout,
                                                  [&](auto handler) { ws.async_read(buffer, std::move(handler)); });
    if (!read && admits(ws.got_text(), beast::buffers_to_string(buffer.data()), token)) {
        return true;
    }
    // Wrong or missing token: a close frame, and the served client is left alone.
    (void)connection.run(options_.admit_timeout,
                         [&](auto handler) { ws.async_close(websocket::close_reason{}, std::move(handler)); });
    return false;
}

void TrailStream::broadcast(std::unique_ptr<Connection> connection, std::uint64_t generation) {
    VOKTA_LOG_INFO(log_target, "trail stream client connected", {"generation", generation});
    {
        const std::scoped_lock lock(mailbox_mutex_);
        pending_.reset();
        published_ = 0;
        publish_total_ns_ = 0;
        publish_max_ns_ = 0;
        coalesced_ = 0;
    }
    active_.store(true, std::memory_order_release);
    TrailPerf own;
    std::optional<Clock::time_point> last_perf;
    auto& ws = *connection->ws;
    beast::error_code failure;
    while (generation_.load(std::memory_order_acquire) == generation && !stopping_.load(std::memory_order_acquire)) {
        std::optional<TrailFrame> frame;
        {
            std::unique_lock lock(mailbox_mutex_);
            if (!pending_) {
                frame_ready_.wait_for(lock, options_.ping_after);
            }
            frame.swap(pending_);
        }
        const Clock::time_point t0 = Clock::now();
        if (!frame) {
            failure = connection->run(options_.send_timeout,
                                      [&](auto handler) { ws.async_ping(websocket::ping_data{}, std::move(handler)); });
            if (failure) break;
        } else {
            if (options_.on_send) options_.on_send();
            const std::string text = frame_message(*frame);
            ws.text(true);
            failure = connection->run(options_.send_timeout,
                                      [&](auto handler) { ws.async_write(net::buffer(text), std::move(handler)); });
            if (failure) break;
            const std::uint64_t took = nanos_since(t0);
            ++own.sent;
            own.send_total_ns += took;
            own.send_max_ns = std::max(own.send_max_ns, took);
        }
        if (!last_perf || Clock::now() - *last_perf >= std::chrono::seconds(1)) {
            last_perf = Clock::now();
            write_perf(own);
        }
    }
    if (failure && !quiet_send_error(failure)) {
        VOKTA_LOG_WARN(log_target, "trail stream send failed", {"e", failure.message()});
    }
    if (generation_.load(std::memory_order_acquire) == generation) {
        active_.store(false, std::memory_order_release);
    }
    write_perf(own);
    (void)connection->run(options_.send_timeout,
                          [&](auto handler) { ws.async_close(websocket::close_reason{}, std::move(handler)); });
    VOKTA_LOG_INFO(log_target, "trail stream client disconnected", {"generation", generation});
}

void TrailStream::write_perf(TrailPerf& own) {
    TrailPerf perf = own;
    perf.published = published_.exchange(0);
    perf.publish_total_ns = publish_total_ns_.exchange(0);
    perf.publish_max_ns = publish_max_ns_.exchange(0);
    perf.coalesced = coalesced_.exchange(0);
    if (perf.published == 0 && own.sent == 0) {
        return;
    }
    if (append_) {
        if (auto appended = append_(perf_line(perf, runtime_perf::timestamp_ms())); !appended) {
            VOKTA_LOG_TRACE(log_target, "append trail stream perf failed", {"e", appended.error()});
        }
    }
    own = TrailPerf{};
}

void TrailStream::thread_started() {
    const std::scoped_lock lock(threads_mutex_);
    ++running_threads_;
}

void TrailStream::thread_ended() {
    {
        const std::scoped_lock lock(threads_mutex_);
        --running_threads_;
    }
    threads_done_.notify_all();
}

bool TrailStream::shut_down(std::chrono::milliseconds wait) {
    std::shared_ptr<Listener> listener;
    {
        const std::scoped_lock lock(endpoint_mutex_);
        stopping_.store(true, std::memory_order_release);
        listener = listener_;
    }
    // Ends the served client's sender at its next turn, and wakes it if it waits for a frame.
    active_.store(false, std::memory_order_release);
    generation_.fetch_add(1, std::memory_order_acq_rel);
    {
        const std::scoped_lock lock(mailbox_mutex_);
        frame_ready_.notify_all();
    }
    // A blocking accept returns with the connection of this call's own; the listener then sees
    // the stream stopping and returns without admitting it.
    if (listener) {
        net::io_context context;
        tcp::socket waker(context);
        beast::error_code error;
        waker.connect(listener->local, error);
        if (error) {
            VOKTA_LOG_WARN(log_target, "trail stream could not wake its listener", {"e", error.message()});
        }
    }
    std::unique_lock lock(threads_mutex_);
    const bool ended = threads_done_.wait_for(lock, wait, [&] { return running_threads_ == 0; });
    if (!ended) {
        VOKTA_LOG_WARN(log_target, "trail stream threads still running at shut-down", {"threads", running_threads_});
    } else if (listener) {
        // No thread uses the acceptor any more: later connections are refused.
        beast::error_code ignored;
        listener->acceptor.close(ignored);
    }
    return ended;
}

void TrailStream::publish(const TrailFrame& frame) {
    if (!active_.load(std::memory_order_acquire)) {
        return;
    }
    const Clock::time_point t0 = Clock::now();
    {
        const std::scoped_lock lock(mailbox_mutex_);
        if (pending_) {
            coalesced_.fetch_add(1, std::memory_order_relaxed);
        }
        pending_ = frame;
    }
    frame_ready_.notify_one();
    published_.fetch_add(1, std::memory_order_relaxed);
    const std::uint64_t took = nanos_since(t0);
    publish_total_ns_.fetch_add(took, std::memory_order_relaxed);
    raise_max(publish_max_ns_, took);
}

namespace {

TrailStream& process_stream() {
    static const std::shared_ptr<TrailStream> stream = TrailStream::create();
    return *stream;
}

}  // namespace

std::expected<TrailEndpoint, std::string> endpoint(const PerfAppend& append) {
    return process_stream().endpoint(append);
}

void publish(const TrailFrame& frame) { process_stream().publish(frame); }

void shut_down() { (void)process_stream().shut_down(); }

}  // namespace vokta::trail_stream
