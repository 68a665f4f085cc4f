#pragma once
// Test support: the LAN server on 127.0.0.1 at a port the system picks, with a hand-driven
// clock, recorded events and trace texts, a trusted phone, an address source and a base-map
// uploader the test steers; and a raw HTTP client whose bytes and pauses the test chooses.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "desktop/lan/services/lan_server.hpp"
#include "platform/open_files.hpp"
#include "testing/eventually.hpp"
#include "testing/fake_clock.hpp"

namespace vokta::lan_upload::testing {

using namespace std::chrono_literals;

struct Answer {
    unsigned status = 0;
    std::string head;
    std::string body;

    std::optional<std::string> header(std::string_view name) const {
        const std::string key = "\r\n" + std::string(name) + ": ";
        const auto at = head.find(key);
        if (at == std::string::npos) return std::nullopt;
        const auto start = at + key.size();
        return head.substr(start, head.find("\r\n", start) - start);
    }
};

// Reads "HTTP/1.1 <status> ...", the head and the body after it.
inline std::optional<Answer> parse_answer(const std::string& bytes) {
    const auto end = bytes.find("\r\n\r\n");
    if (!bytes.starts_with("HTTP/1.1 ") || end == std::string::npos) return std::nullopt;
    Answer answer;
    answer.status = static_cast<unsigned>(std::stoul(bytes.substr(9, 3)));
    answer.head = bytes.substr(0, end);
    answer.body = bytes.substr(end + 4);
    return answer;
}

// A request head; POSTs and bodies get their Content-Length.
inline std::string request_head(std::string_view method, std::string_view target, std::size_t length,
                                std::string_view extra_headers = {}) {
    std::string text = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: 192.168.1.20\r\n";
    if (length > 0 || method == "POST") text += "Content-Length: " + std::to_string(length) + "\r\n";
    return text + std::string(extra_headers) + "\r\n";
}

// The address of the phone the tests serve; the peers that try to exhaust the server come from
// others.
inline constexpr std::string_view kPhone = "127.0.0.1";

// One connection, from `source` (any address of 127/8 reaches the server, so a test can be
// several phones); every wait is bounded in real time. A client made with `later` opens its
// socket now and connects on connect().
class RawClient {
public:
    enum class Connect { now, later };

    explicit RawClient(std::uint16_t port, std::string_view source = kPhone, Connect when = Connect::now)
        : socket_(io_), port_(port) {
        socket_.open(boost::asio::ip::tcp::v4());
        socket_.bind({boost::asio::ip::make_address_v4(std::string(source)), 0});
        if (when == Connect::now) connect();
    }

    void connect() { socket_.connect({boost::asio::ip::make_address_v4("127.0.0.1"), port_}); }
    // Holds what the server may send ahead of the reader to about `bytes`; before connect().
    void keep_receive_buffer(int bytes) { socket_.set_option(boost::asio::socket_base::receive_buffer_size(bytes)); }

    void send(std::string_view bytes) { boost::asio::write(socket_, boost::asio::buffer(bytes.data(), bytes.size())); }
    // For a slow phone whose connection the server may have closed: false when it has.
    bool try_send(std::string_view bytes) {
        boost::system::error_code error;
        boost::asio::write(socket_, boost::asio::buffer(bytes.data(), bytes.size()), error);
        return !error;
    }

    // What comes within `wait`, at most `most` bytes; none once the server has closed.
    std::optional<std::string> read_some(std::size_t most, std::chrono::milliseconds wait = 10s) {
        std::string out(most, '\0');
        std::size_t taken = 0;
        read(
            [&](std::span<const char> piece) {
                std::copy(piece.begin(), piece.end(), out.begin() + static_cast<std::ptrdiff_t>(taken));
                taken += piece.size();
                return most - taken;
            },
            most, wait);
        if (closed_ && taken == 0) return std::nullopt;
        out.resize(taken);
        return out;
    }

    // Everything until the server closes, or none when it has not closed within `wait`.
    std::optional<std::string> read_to_end(std::chrono::milliseconds wait = 10s) {
        std::string out;
        read(
            [&](std::span<const char> piece) {
                out.append(piece.data(), piece.size());
                return std::size_t{65536};
            },
            65536, wait);
        return closed_ ? std::optional<std::string>(out) : std::nullopt;
    }

    std::optional<Answer> answer(std::chrono::milliseconds wait = 10s) {
        const auto bytes = read_to_end(wait);
        return bytes ? parse_answer(*bytes) : std::nullopt;
    }

    // Whether the server closed without answering within `wait`.
    bool closed_silently(std::chrono::milliseconds wait = 10s) {
        const auto bytes = read_to_end(wait);
        return bytes && bytes->empty();
    }

private:
    // Hands `take` what comes, asking for as much as it answers it still wants, until it wants
    // nothing more, the server closes (then and at every later call, closed_) or `wait` passes.
    template <class Take>
    void read(Take take, std::size_t first, std::chrono::milliseconds wait) {
        if (closed_) return;
        std::vector<char> piece(first);
        bool reading = false;
        std::function<void(std::size_t)> next = [&](std::size_t want) {
            piece.resize(want);
            reading = true;
            socket_.async_read_some(boost::asio::buffer(piece), [&](boost::system::error_code error, std::size_t got) {
                reading = false;
                const std::size_t still = take(std::span<const char>(piece.data(), got));
                if (error) {
                    closed_ = closed_ || error != boost::asio::error::operation_aborted;
                } else if (still > 0) {
                    next(still);
                }
            });
        };
        next(first);
        io_.restart();
        io_.run_for(wait);
        if (reading) {
            socket_.cancel();
            io_.restart();
            io_.run();
        }
    }

    boost::asio::io_context io_;
    boost::asio::ip::tcp::socket socket_;
    std::uint16_t port_;
    bool closed_ = false;  // a read has seen the server's end
};

// Runs the process out of descriptors for its lifetime: the soft limit comes down to a few over
// what is open and the rest are taken by idle sockets; both are given back at the end (or by
// give_back()). Make every socket the test still needs before it.
class DescriptorsRunOut {
public:
    DescriptorsRunOut() {
        const auto count = platform::open_file_count();
        EXPECT_TRUE(limit_ && count);
        if (!limit_ || !count) return;
        // The context's own descriptors are made before the limit comes down.
        const boost::asio::ip::tcp::socket first(io_);
        EXPECT_TRUE(platform::set_open_file_soft_limit(*count + 16));
        while (true) {
            boost::asio::ip::tcp::socket filler(io_);
            boost::system::error_code error;
            filler.open(boost::asio::ip::tcp::v4(), error);
            if (error) break;
            fillers_.push_back(std::move(filler));
        }
    }
    ~DescriptorsRunOut() { give_back(); }
    DescriptorsRunOut(const DescriptorsRunOut&) = delete;
    DescriptorsRunOut& operator=(const DescriptorsRunOut&) = delete;

    void give_back() {
        fillers_.clear();
        if (limit_) (void)platform::set_open_file_soft_limit(limit_->soft);
    }

private:
    const platform::Result<platform::OpenFileLimit> limit_ = platform::open_file_limit();
    boost::asio::io_context io_;
    std::vector<boost::asio::ip::tcp::socket> fillers_;
};

class FakePhone : public TrustedPhone {
public:
    std::optional<std::string> secret() override {
        const std::scoped_lock lock(mutex);
        return value;
    }
    void set(std::optional<std::string> text) {
        const std::scoped_lock lock(mutex);
        value = std::move(text);
    }

private:
    std::mutex mutex;
    std::optional<std::string> value;
};

class FakeLan : public LanAddressSource {
public:
    void rescan() override { ++rescans; }
    std::optional<LanPick> selected() override {
        const std::scoped_lock lock(mutex);
        return pick;
    }
    std::uint64_t generation() const override { return generation_value.load(); }

    std::mutex mutex;
    std::optional<LanPick> pick = LanPick{"192.168.1.20", 3, "eth0"};
    std::atomic<std::uint64_t> generation_value{3};
    std::atomic<int> rescans{0};
};

// The uploader: records each call and answers as told; `hold` keeps calls waiting until
// release().
class FakeUploader {
public:
    struct Call {
        std::size_t size = 0;
        std::string filename;
        std::string source;
        std::string language;
    };

    core::api::ApiResult<core::basemaps::BaseMapDetail> upload(const std::string& bytes, std::string_view filename,
                                                               std::string_view source, std::string_view language) {
        std::unique_lock lock(mutex_);
        calls_.push_back({bytes.size(), std::string(filename), std::string(source), std::string(language)});
        ++waiting_;
        released_.wait(lock, [&] { return !hold_; });
        --waiting_;
        if (error_code) return std::unexpected(core::api::ApiError{.code = *error_code});
        core::basemaps::BaseMapDetail created;
        created.id = "bm-" + std::to_string(calls_.size());
        created.original_filename = std::string(filename);
        created.source = std::string(source);
        return created;
    }

    void hold() {
        const std::scoped_lock lock(mutex_);
        hold_ = true;
    }
    void release() {
        {
            const std::scoped_lock lock(mutex_);
            hold_ = false;
        }
        released_.notify_all();
    }
    std::size_t waiting() {
        const std::scoped_lock lock(mutex_);
        return waiting_;
    }
    std::vector<Call> calls() {
        const std::scoped_lock lock(mutex_);
        return calls_;
    }

    std::optional<std::string> error_code;

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool hold_ = false;
    std::size_t waiting_ = 0;
    std::vector<Call> calls_;
};

struct Event {
    std::string name;
    std::string payload;
};

class LanServerTest : public ::testing::Test {
protected:
    void SetUp() override { start(); }
    void TearDown() override {
        uploader->release();
        server.reset();
    }

    void start(ServerLimits limits = {}) {
        ServerServices services;
        services.clock = server_clock;
        services.wall_clock = &wall;
        services.emit = [this](std::string_view name, std::string payload) {
            const std::scoped_lock lock(mutex);
            events.push_back({std::string(name), std::move(payload)});
        };
        services.io_log_json = [this](std::string_view text) {
            const std::scoped_lock lock(mutex);
            traced.emplace_back(text);
        };
        services.io_log_on = [this] { return trace_on.load(); };
        services.trusted_phone = phone;
        services.lan = lan;
        services.upload_basemap = [uploader = uploader](const std::string& bytes, std::string_view filename,
                                                        std::string_view source, std::string_view language) {
            return uploader->upload(bytes, filename, source, language);
        };
        services.qr_svg = [this](std::string_view text) -> std::expected<std::string, std::string> {
            if (qr_fails.load()) return std::unexpected(std::string("qr_encode_failed"));
            return "<svg>" + std::string(text) + "</svg>";
        };
        services.package_search = [this] {
            const std::scoped_lock lock(mutex);
            return package;
        };
        server = std::make_shared<LanServer>(state, std::move(services), limits);
        auto started = server->start(0, "127.0.0.1");
        ASSERT_TRUE(started) << started.error();
        port = *started;
    }

    std::string new_session(TokenKind kind) {
        std::string token = kind == TokenKind::upload ? "u" : "i";
        token += std::to_string(++tokens_made);
        token.resize(32, '0');
        state->add_token(kind, token, clock.now());
        return token;
    }

    // One request, its whole answer.
    std::optional<Answer> request(std::string_view method, std::string_view target, std::string_view body = {},
                                  std::string_view extra_headers = {}) {
        RawClient client(port, kPhone);
        client.send(head(method, target, body.size(), extra_headers));
        client.send(body);
        return client.answer();
    }

    static std::string head(std::string_view method, std::string_view target, std::size_t length,
                            std::string_view extra_headers = {}) {
        return request_head(method, target, length, extra_headers);
    }

    std::vector<Event> events_named(std::string_view name) {
        const std::scoped_lock lock(mutex);
        std::vector<Event> out;
        for (const auto& event : events) {
            if (event.name == name) out.push_back(event);
        }
        return out;
    }
    std::vector<std::string> traces() {
        const std::scoped_lock lock(mutex);
        return traced;
    }

    vokta::testing::FakeMonotonicClock clock{std::chrono::steady_clock::time_point(1000h)};
    // The clock the server reads; a fixture may hand it the system's before start().
    const platform::MonotonicClock* server_clock = &clock;
    vokta::testing::FakeWallClock wall{std::chrono::sys_days(std::chrono::year(2026) / 12 / 16) + 19h + 13min + 9s};
    std::shared_ptr<LanUploadState> state = std::make_shared<LanUploadState>();
    std::shared_ptr<FakePhone> phone = std::make_shared<FakePhone>();
    std::shared_ptr<FakeLan> lan = std::make_shared<FakeLan>();
    std::shared_ptr<FakeUploader> uploader = std::make_shared<FakeUploader>();
    std::shared_ptr<LanServer> server;
    std::atomic<bool> qr_fails{false};
    std::atomic<bool> trace_on{true};
    std::uint16_t port = 0;

    std::mutex mutex;  // guards the three below
    std::vector<Event> events;
    std::vector<std::string> traced;
    PackageSearch package;

private:
    int tokens_made = 0;
};

}  // namespace vokta::lan_upload::testing
