#include "desktop/lan/services/lan_server_connection.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

namespace vokta::lan_upload {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::size_t kPiece = 64 * 1024;
// How long a closing connection still takes what the phone sends, in ticks of real time.
constexpr int kLingerTicks = 20;
constexpr std::size_t kLingerBytes = 1024 * 1024;

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

template <class Message>
void set_head(Message& message, const HeaderList& headers) {
    for (const auto& [name, value] : headers) message.set(name, value);
    message.keep_alive(false);
}

}  // namespace

ConnectionExchange::ConnectionExchange(tcp::socket::native_handle_type handle, beast::flat_buffer buffer,
                                       std::unique_ptr<HeadParser> head, const ServerLimits& limits,
                                       const platform::MonotonicClock& clock, const std::atomic<bool>& stopping,
                                       std::atomic<std::size_t>& bodies_being_read)
    : socket_(io_),
      buffer_(std::move(buffer)),
      head_(std::move(head)),
      limits_(limits),
      clock_(clock),
      stopping_(stopping),
      bodies_being_read_(bodies_being_read) {
    boost::system::error_code error;
    socket_.assign(tcp::v4(), handle, error);
}

ConnectionExchange::~ConnectionExchange() {
    if (socket_.is_open()) {
        linger();
        boost::system::error_code ignored;
        socket_.close(ignored);
    }
}

std::string_view ConnectionExchange::method() const {
    const auto text = head().method_string();
    return {text.data(), text.size()};
}

std::string_view ConnectionExchange::target() const {
    const auto text = head().target();
    return {text.data(), text.size()};
}

std::optional<std::string> ConnectionExchange::header(std::string_view name) const {
    for (const auto& field : head()) {
        const auto field_name = field.name_string();
        if (same_name({field_name.data(), field_name.size()}, name)) {
            return std::string(field.value());
        }
    }
    return std::nullopt;
}

template <class Start>
boost::system::error_code ConnectionExchange::run_io(Start start, Instant deadline) {
    // The whole time is checked before each step too: a reader that drains quickly once the time is
    // gone would otherwise see every later step finish within one tick and never be cut.
    if (stopping_.load() || clock_.now() >= deadline) {
        return asio::error::timed_out;
    }
    bool done = false;
    boost::system::error_code result;
    io_.restart();
    start([&](boost::system::error_code error, std::size_t) {
        done = true;
        result = error;
    });
    deadline = std::min(deadline, clock_.now() + limits_.body_idle);
    while (!done) {
        io_.run_for(limits_.tick);
        if (!done && (stopping_.load() || clock_.now() >= deadline)) {
            boost::system::error_code ignored;
            socket_.cancel(ignored);
            io_.restart();
            io_.run();
            return asio::error::timed_out;
        }
    }
    return result;
}

Instant ConnectionExchange::whole_deadline(std::uint64_t bytes) const {
    const std::uint64_t rate = std::max<std::uint64_t>(limits_.min_rate, 1);
    const std::chrono::milliseconds allowance((bytes / rate) * 1000 + (bytes % rate) * 1000 / rate + 1);
    return clock_.now() + limits_.body_time + allowance;
}

Exchange::Body ConnectionExchange::read_body(std::size_t limit) {
    Body body;
    if (!socket_.is_open() || (!body_ && head_->is_done())) {
        return body;
    }
    if (!body_) {
        body_.emplace(std::move(*head_));
        body_->body_limit(std::numeric_limits<std::uint64_t>::max());
        // A body of unstated length is given the time of the most the route takes.
        const std::uint64_t stated = body_->content_length().value_or(limit);
        body_deadline_ = whole_deadline(std::min<std::uint64_t>(stated, limit));
    }
    ++bodies_being_read_;
    const struct Done {
        std::atomic<std::size_t>& count;
        ~Done() { --count; }
    } done{bodies_being_read_};
    std::array<char, kPiece> piece{};
    while (!body_->is_done()) {
        body_->get().body().data = piece.data();
        body_->get().body().size = piece.size();
        const auto error = run_io([&](auto handler) { http::async_read_some(socket_, buffer_, *body_, handler); },
                                  body_deadline_);
        const std::size_t got = piece.size() - body_->get().body().size;
        body.bytes.append(piece.data(), got);
        if (body.bytes.size() > limit) {
            body.bytes.resize(limit);
            body.end = BodyEnd::over_limit;
            return body;
        }
        if (error && error != http::error::need_buffer) {
            body.end = BodyEnd::failed;
            return body;
        }
    }
    return body;
}

void ConnectionExchange::respond(unsigned status, const HeaderList& headers, std::string_view text) {
    if (answered_ || !socket_.is_open()) return;
    answered_ = true;
    http::response<http::string_body> answer{static_cast<http::status>(status), 11};
    set_head(answer, headers);
    answer.body() = std::string(text);
    answer.prepare_payload();
    const Instant deadline = whole_deadline(text.size());
    (void)run_io([&](auto handler) { http::async_write(socket_, answer, handler); }, deadline);
}

bool ConnectionExchange::respond_stream(unsigned status, const HeaderList& headers, std::uint64_t size,
                                        const std::function<std::size_t(char*, std::size_t)>& fill) {
    if (answered_ || !socket_.is_open()) return false;
    answered_ = true;
    http::response<http::buffer_body> answer{static_cast<http::status>(status), 11};
    set_head(answer, headers);
    answer.content_length(size);
    answer.body().data = nullptr;
    answer.body().more = size > 0;
    http::response_serializer<http::buffer_body> serializer{answer};
    const Instant deadline = whole_deadline(size);
    if (run_io([&](auto handler) { http::async_write_header(socket_, serializer, handler); }, deadline)) {
        return false;
    }
    std::array<char, kPiece> piece{};
    std::uint64_t left = size;
    while (left > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, piece.size()));
        const std::size_t got = fill(piece.data(), want);
        if (got == 0) {
            // The file went away under the download: the answer is cut short.
            boost::system::error_code ignored;
            socket_.close(ignored);
            return false;
        }
        left -= got;
        answer.body().data = piece.data();
        answer.body().size = got;
        answer.body().more = left > 0;
        const auto error = run_io([&](auto handler) { http::async_write(socket_, serializer, handler); }, deadline);
        if (error && error != http::error::need_buffer) {
            return false;
        }
    }
    return true;
}

void ConnectionExchange::linger() {
    boost::system::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    std::array<char, 4096> sink{};
    std::size_t taken = 0;
    bool ended = false;
    io_.restart();
    std::function<void()> next = [&] {
        socket_.async_read_some(asio::buffer(sink), [&](boost::system::error_code error, std::size_t got) {
            taken += got;
            if (error || taken >= kLingerBytes) {
                ended = true;
                return;
            }
            next();
        });
    };
    next();
    for (int tick = 0; tick < kLingerTicks && !ended && !stopping_.load(); ++tick) {
        io_.run_for(limits_.tick);
    }
    if (!ended) {
        socket_.cancel(ignored);
        io_.restart();
        io_.run();
    }
}

}  // namespace vokta::lan_upload
