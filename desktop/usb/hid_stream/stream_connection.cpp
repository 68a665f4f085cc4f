// The report stream's connection handler: handshake with the origin check, the token, then one
// binary frame per report into the worker's inbox. Everything runs as asynchronous steps on the
// stream's thread, beside the other connections, with a tick that watches the stop flag and the
// token wait so no silent client holds a stop. Each handler keeps its connection alive.
#include "desktop/usb/hid_stream/stream_connection.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "common/log/log.hpp"
#include "desktop/usb/hid_session/queue_counters.hpp"
#include "desktop/usb/hid_session/worker_message.hpp"
#include "desktop/usb/hid_stream/stream_access.hpp"
#include "desktop/usb/hid_stream/stream_frame.hpp"

namespace vokta::hid_stream {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

// How often a connection looks at the stop flag and its token wait; a close handshake gets one
// more tick.
constexpr auto poll_interval = 250ms;
constexpr std::size_t message_limit = 4096;

std::string peer_text(const tcp::socket& socket) {
    beast::error_code error;
    const tcp::endpoint peer = socket.remote_endpoint(error);
    if (error) return {};
    return peer.address().to_string() + ":" + std::to_string(peer.port());
}

// The peer closed, the connection was already gone, or the peer broke the WebSocket protocol.
bool quiet_read_error(const beast::error_code& error) {
    return error == websocket::error::closed || error == net::error::eof || error == net::error::connection_reset ||
           error == net::error::connection_aborted || error == net::error::operation_aborted ||
           error == net::error::not_connected || error == net::error::bad_descriptor ||
           error == net::error::broken_pipe || error == websocket::condition::protocol_violation;
}

class Connection final : public StreamConnection, public std::enable_shared_from_this<Connection> {
public:
    Connection(const ConnectionContext& context, ConnectionOwner& owner, tcp::socket socket)
        : context_(context), owner_(owner), ws_(std::move(socket)), tick_(ws_.get_executor()) {
        beast::error_code ignored;
        ws_.next_layer().set_option(tcp::no_delay(true), ignored);
        peer_ = peer_text(ws_.next_layer());
    }

    void start() {
        arm_tick();
        http::async_read(ws_.next_layer(), buffer_, request_,
                         [self = shared_from_this()](beast::error_code error, std::size_t) {
                             self->on_request(error);
                         });
    }

    void begin_writing() override {
        if (phase_ != Phase::accepted) return;
        VOKTA_LOG_INFO(log_target, "hid stream writer connected", {"peer", peer_});
        phase_ = Phase::streaming;
        if (stopping()) return start_close();
        read_next();
    }

    void close_now() override { finish(); }

    const std::string& peer() const override { return peer_; }

private:
    // accepted: the token was right and the connection waits for the writer's place.
    enum class Phase : std::uint8_t { handshake, token, accepted, streaming, closing, done };
    enum class Next : std::uint8_t { read_on, leave };

    [[nodiscard]] bool stopping() const { return context_.stop.load(std::memory_order_acquire); }
    [[nodiscard]] bool token_presented() const { return phase_ == Phase::accepted || phase_ == Phase::streaming; }
    [[nodiscard]] bool session_active() const {
        return context_.session.session_active && context_.session.session_active->load(std::memory_order_acquire);
    }
    void emit(std::string_view code, std::string_view message) const {
        if (context_.session.emit_failure) context_.session.emit_failure(code, message);
    }
    void warn_handshake(std::string_view error) const {
        if (!stopping())
            VOKTA_LOG_WARN(log_target, "hid stream websocket accept failed", {"error", error}, {"peer", peer_});
    }

    void arm_tick() {
        tick_.expires_after(poll_interval);
        tick_.async_wait([self = shared_from_this()](beast::error_code error) {
            if (error || self->phase_ == Phase::done) return;
            self->on_tick();
        });
    }

    void on_tick() {
        if (phase_ == Phase::closing) {
            // A peer that does not answer the close frame within a tick is let go.
            if (++closing_ticks_ >= 2) return finish();
        } else if (stopping()) {
            if (phase_ == Phase::streaming || phase_ == Phase::accepted) {
                start_close();
            } else {
                return finish();
            }
        } else if (!token_presented() && std::chrono::steady_clock::now() - phase_started_ >= context_.token_wait) {
            // The handshake, and then the token, must each come within the token wait; only a
            // connection that presented the token may idle.
            if (phase_ == Phase::handshake) {
                warn_handshake("timed out");
            } else {
                VOKTA_LOG_WARN(log_target, "hid stream token read failed", {"error", "timed out"}, {"peer", peer_});
            }
            return finish();
        }
        arm_tick();
    }

    void on_request(const beast::error_code& error) {
        if (phase_ != Phase::handshake) return;
        if (error) {
            warn_handshake(error.message());
            return finish();
        }
        const auto origin = request_.find(http::field::origin);
        const std::optional<std::string_view> origin_value = origin == request_.end()
                                                                 ? std::nullopt
                                                                 : std::optional<std::string_view>(origin->value());
        if (!origin_allowed(origin_value, context_.allowed_origins)) {
            warn_handshake("origin not allowed");
            refusal_.version(request_.version());
            refusal_.result(http::status::forbidden);
            refusal_.keep_alive(false);
            refusal_.prepare_payload();
            http::async_write(ws_.next_layer(), refusal_,
                              [self = shared_from_this()](beast::error_code, std::size_t) { self->finish(); });
            return;
        }
        ws_.read_message_max(message_limit);
        // Held by the stream itself, so it must not own the connection; it runs only inside a read.
        ws_.control_callback([this](websocket::frame_type kind, beast::string_view) { on_control(kind); });
        ws_.async_accept(request_, [self = shared_from_this()](beast::error_code accept_error) {
            self->on_accept(accept_error);
        });
    }

    void on_accept(const beast::error_code& error) {
        if (phase_ != Phase::handshake) return;
        if (error) {
            warn_handshake(error.message());
            return finish();
        }
        phase_ = Phase::token;
        phase_started_ = std::chrono::steady_clock::now();
        read_next();
    }

    // Beast answers pings itself; a ping in place of the token still refuses the writer.
    void on_control(websocket::frame_type kind) {
        if (kind != websocket::frame_type::ping || phase_ != Phase::token) return;
        refuse_token();
    }

    void refuse_token() {
        VOKTA_LOG_WARN(log_target, "hid stream rejected bad token frame", {"peer", peer_});
        phase_ = Phase::closing;
        net::post(ws_.get_executor(), [self = shared_from_this()] { self->send_close(); });
    }

    void read_next() {
        buffer_.consume(buffer_.size());
        ws_.async_read(buffer_,
                       [self = shared_from_this()](beast::error_code error, std::size_t) { self->on_read(error); });
    }

    void on_read(const beast::error_code& error) {
        if (phase_ == Phase::token) return on_token(error);
        if (phase_ != Phase::streaming) return;
        if (error) {
            if (!stopping() && !quiet_read_error(error)) {
                VOKTA_LOG_WARN(log_target, "hid stream read failed", {"error", error.message()}, {"peer", peer_});
            }
            return leave_loop();
        }
        if (ws_.got_binary() && on_report() == Next::leave) return leave_loop();
        if (stopping()) return start_close();
        read_next();
    }

    void on_token(const beast::error_code& error) {
        if (error == websocket::error::closed) {
            // A close in place of the token; Beast has answered it already.
            VOKTA_LOG_WARN(log_target, "hid stream rejected bad token frame", {"peer", peer_});
            return finish();
        }
        if (error) {
            if (!stopping()) {
                VOKTA_LOG_WARN(log_target, "hid stream token read failed", {"error", error.message()}, {"peer", peer_});
            }
            return finish();
        }
        const auto data = buffer_.cdata();
        const std::span<const std::uint8_t> presented(static_cast<const std::uint8_t*>(data.data()), data.size());
        if (!token_matches(presented, context_.token)) return refuse_token();
        phase_ = Phase::accepted;
        owner_.token_accepted(*this);
    }

    Next on_report() {
        const auto arrived = context_.session.clock->now();
        const auto data = buffer_.cdata();
        const std::span<const std::uint8_t> message(static_cast<const std::uint8_t*>(data.data()), data.size());
        const auto frame = read_frame(message);
        if (!frame) {
            emit("hid_stream_bad_frame", "Invalid HID stream frame");
            return Next::leave;
        }
        std::vector<std::uint8_t> bytes(frame->bytes.begin(), frame->bytes.end());
        const auto move_class = hid_session::classify_touch(frame->report_kind, bytes, held_contacts_);
        hid_session::HidQueueCounters& counters = *context_.session.counters;
        if (move_class == hid_session::MoveClass::move) {
            const std::uint64_t depth = counters.depth.load(std::memory_order_acquire);
            if (depth >= hid_session::move_backpressure_depth) {
                counters.record_drop(depth);
                VOKTA_LOG_TRACE(log_target, "hid stream dropped touch move under backpressure", {"depth", depth});
                return Next::read_on;
            }
        }
        const std::uint64_t depth = counters.raise_depth();
        const std::uint64_t seq = hid_session::next_report_seq();
        const auto enqueued_at = context_.session.clock->now();
        if (!context_.session.inbox.send(
                hid_session::message::Report{frame->report_kind, move_class, seq, enqueued_at, std::move(bytes)})) {
            counters.lower_depth();
            if (!stopping() && session_active()) emit("hid_stream_disconnected", "HID stream queue is closed");
            return Next::leave;
        }
        VOKTA_LOG_TRACE(log_target, "hid stream enqueued report", {"accessory_id", frame->report_kind},
                        {"elapsed_us",
                         std::chrono::duration_cast<std::chrono::microseconds>(enqueued_at - arrived).count()},
                        {"depth", depth});
        return Next::read_on;
    }

    // The end of a streaming connection: the web app hears of it unless the session is stopping.
    void leave_loop() {
        if (!stopping() && session_active()) emit("hid_stream_disconnected", "HID stream disconnected");
        if (ws_.is_open()) return start_close();
        finish();
    }

    void start_close() {
        if (phase_ == Phase::closing || phase_ == Phase::done) return;
        phase_ = Phase::closing;
        send_close();
    }

    void send_close() {
        ws_.async_close(websocket::close_code::none,
                        [self = shared_from_this()](beast::error_code) { self->finish(); });
    }

    void finish() {
        if (phase_ == Phase::done) return;
        const auto keep = shared_from_this();  // the owner lets go of it below
        phase_ = Phase::done;
        tick_.cancel();
        beast::error_code ignored;
        ws_.next_layer().shutdown(tcp::socket::shutdown_both, ignored);
        ws_.next_layer().close(ignored);
        owner_.connection_ended(*this);
    }

    const ConnectionContext& context_;
    ConnectionOwner& owner_;
    websocket::stream<tcp::socket> ws_;
    net::steady_timer tick_;
    beast::flat_buffer buffer_;
    http::request<http::empty_body> request_;
    http::response<http::string_body> refusal_;
    std::string peer_;
    Phase phase_ = Phase::handshake;
    std::chrono::steady_clock::time_point phase_started_ = std::chrono::steady_clock::now();
    int closing_ticks_ = 0;
    std::uint16_t held_contacts_ = 0;  // bit i: contact i is down on this connection
};

}  // namespace

std::shared_ptr<StreamConnection> serve_stream_connection(const ConnectionContext& context, ConnectionOwner& owner,
                                                          tcp::socket socket) {
    auto connection = std::make_shared<Connection>(context, owner, std::move(socket));
    connection->start();
    return connection;
}

}  // namespace vokta::hid_stream
