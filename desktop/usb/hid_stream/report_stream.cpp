// The report stream's listener and its thread "hid-stream": an accept loop that serves one
// loopback writer at a time, beside the connections still waiting for their token, and ends when
// the session's stop flag is set. The stop wakes the accept with one short connection to the
// stream's own address.
#include "desktop/usb/hid_stream/report_stream.hpp"

#include <atomic>
#include <chrono>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "common/log/log.hpp"
#include "desktop/usb/hid_stream/stream_admission.hpp"
#include "desktop/usb/hid_stream/stream_connection.hpp"
#include "platform/thread_name.hpp"

namespace vokta::hid_stream {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;

constexpr std::string_view url_prefix = "ws://";
constexpr std::string_view url_path = "/hid";

// What the thread owns: the listener with its I/O context and the handler's context.
struct Listener {
    net::io_context io;
    tcp::acceptor acceptor{io};
    hid_session::StreamContext session;
    std::string url;
    std::string token;
    std::vector<std::string> allowed_origins;
    std::chrono::milliseconds token_wait{};
    std::function<std::optional<std::uint32_t>(platform::NativeHandle)> peer_owner;
    const platform::MonotonicClock* clock = nullptr;
    std::shared_ptr<std::atomic<bool>> stop;
};

void stream_accept_loop(Listener& listener) {
    VOKTA_LOG_INFO(log_target, "hid stream server listening", {"url", listener.url});
    const std::atomic<bool>& stop = *listener.stop;
    const ConnectionContext context{listener.session,    stop,
                                    listener.token,      listener.allowed_origins,
                                    listener.token_wait, listener.peer_owner,
                                    *listener.clock};
    serve_stream_listener(context, listener.io, listener.acceptor);
    VOKTA_LOG_INFO(log_target, "hid stream server exited");
    boost::system::error_code ignored;
    listener.acceptor.close(ignored);
    listener.session.inbox.release();
}

// The host and port between "ws://" and "/hid".
std::optional<tcp::endpoint> url_endpoint(std::string_view url) {
    if (!url.starts_with(url_prefix) || !url.ends_with(url_path)) return std::nullopt;
    const std::string_view authority = url.substr(url_prefix.size(), url.size() - url_prefix.size() - url_path.size());
    const auto colon = authority.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    boost::system::error_code error;
    const auto address = net::ip::make_address(std::string(authority.substr(0, colon)), error);
    if (error) return std::nullopt;
    unsigned port = 0;
    for (const char c : authority.substr(colon + 1)) {
        if (c < '0' || c > '9' || port > 65535) return std::nullopt;
        port = port * 10 + static_cast<unsigned>(c - '0');
    }
    if (port == 0 || port > 65535) return std::nullopt;
    return tcp::endpoint(address, static_cast<unsigned short>(port));
}

class TcpReportStream final : public hid_session::ReportStream {
public:
    TcpReportStream(hid_session::HidStreamEndpoint endpoint, std::shared_ptr<std::atomic<bool>> stop)
        : endpoint_(std::move(endpoint)), stop_(std::move(stop)) {}
    ~TcpReportStream() override {
        if (thread_.joinable()) {
            stop();
            (void)join();
        }
    }
    TcpReportStream(const TcpReportStream&) = delete;
    TcpReportStream& operator=(const TcpReportStream&) = delete;

    std::expected<void, std::string> start(std::unique_ptr<Listener> listener) {
        try {
            thread_ = std::thread([listener = std::move(listener), panicked = panicked_]() mutable {
                (void)platform::set_current_thread_name("hid-stream");
                try {
                    stream_accept_loop(*listener);
                } catch (...) {
                    panicked->store(true);
                }
                listener.reset();
            });
        } catch (const std::system_error& error) {
            return std::unexpected(std::string(error.what()));
        }
        return {};
    }

    const hid_session::HidStreamEndpoint& endpoint() const override { return endpoint_; }

    void stop() override {
        stop_->store(true, std::memory_order_release);
        const auto target = url_endpoint(endpoint_.url);
        if (!target) return;
        net::io_context io;
        tcp::socket waker(io);
        boost::system::error_code ignored;
        waker.connect(*target, ignored);
        waker.close(ignored);
    }

    bool join() override {
        if (thread_.joinable()) thread_.join();
        return panicked_->load();
    }

private:
    hid_session::HidStreamEndpoint endpoint_;
    std::shared_ptr<std::atomic<bool>> stop_;
    std::shared_ptr<std::atomic<bool>> panicked_ = std::make_shared<std::atomic<bool>>(false);
    std::thread thread_;
};

}  // namespace

std::expected<std::unique_ptr<hid_session::ReportStream>, std::string> open_report_stream(
    hid_session::StreamContext context, StreamOptions options) {
    auto listener = std::make_unique<Listener>();
    boost::system::error_code error;
    const tcp::endpoint loopback(net::ip::address_v4::loopback(), 0);
    listener->acceptor.open(loopback.protocol(), error);
    if (!error) listener->acceptor.bind(loopback, error);
    if (!error) listener->acceptor.listen(net::socket_base::max_listen_connections, error);
    if (error) return std::unexpected("hid_stream_bind_failed: " + error.message());
    listener->acceptor.non_blocking(false, error);
    if (error) return std::unexpected("hid_stream_config_failed: " + error.message());
    const tcp::endpoint local = listener->acceptor.local_endpoint(error);
    if (error) return std::unexpected("hid_stream_addr_failed: " + error.message());

    auto token = make_stream_token(*options.random);
    if (!token) return std::unexpected("hid_stream_token_failed: " + token.error().text);
    hid_session::HidStreamEndpoint endpoint{
        std::string(url_prefix) + "127.0.0.1:" + std::to_string(local.port()) + std::string(url_path), *token};
    auto stop = std::make_shared<std::atomic<bool>>(false);

    listener->session = std::move(context);
    listener->url = endpoint.url;
    listener->token = std::move(*token);
    listener->allowed_origins = std::move(options.allowed_origins);
    listener->token_wait = options.token_wait;
    listener->peer_owner = std::move(options.peer_owner);
    listener->clock = options.clock;
    listener->stop = stop;

    auto stream = std::make_unique<TcpReportStream>(std::move(endpoint), std::move(stop));
    if (auto started = stream->start(std::move(listener)); !started) {
        return std::unexpected("hid_stream_spawn_failed: " + started.error());
    }
    return stream;
}

std::function<std::expected<std::unique_ptr<hid_session::ReportStream>, std::string>(hid_session::StreamContext)>
stream_opener(StreamOptions options) {
    return [options = std::move(options)](hid_session::StreamContext context) {
        return open_report_stream(std::move(context), options);
    };
}

}  // namespace vokta::hid_stream
