#include "desktop/cursor_link/control_server.hpp"

#include <array>
#include <cstdio>
#include <system_error>

#include "common/utf8.hpp"
#include "desktop/cursor_link/report_words.hpp"
#include "platform/thread_name.hpp"

#include <nlohmann/json.hpp>

namespace vokta::cursor_link {
namespace {

constexpr std::array<std::string_view, 9> kHttpMethods{"GET",     "POST",  "PUT",     "HEAD", "DELETE",
                                                       "OPTIONS", "PATCH", "CONNECT", "TRACE"};

bool same_user(platform::TcpConnection& connection) { return connection.peer_owner() == platform::current_user_id(); }

// Bytes up to and including the first line feed, or to the end of the stream; none on a read
// error, a line past the limit or text that is not UTF-8.
std::optional<std::string> read_request_line(platform::TcpConnection& connection) {
    std::string line;
    std::array<std::uint8_t, 512> buffer{};
    while (true) {
        auto got = connection.read(buffer);
        if (!got) return std::nullopt;
        if (*got == 0) break;
        const std::string_view piece(reinterpret_cast<const char*>(buffer.data()), *got);
        const std::size_t end = piece.find('\n');
        line.append(piece.substr(0, end == std::string_view::npos ? piece.size() : end + 1));
        if (line.size() > kControlLineLimit) return std::nullopt;
        if (end != std::string_view::npos) break;
    }
    if (!common::is_valid_utf8(line)) return std::nullopt;
    return line;
}

json::Value optional_text(const std::optional<std::string>& text) {
    return text ? json::Value(*text) : json::Value(nullptr);
}

}  // namespace

ControlRequest parse_control_request(std::string_view line) {
    const auto words = split_words(line);
    if (words.empty()) return control::Invalid{};
    const std::string_view command = words[0];
    if (words.size() == 1) {
        if (command == "STATUS") return control::Status{};
        if (command == "STOP") return control::Stop{};
        if (command == "START") return control::Start{};
    }
    if (command == "ORIENTATION" && words.size() == 2) return control::Orientation{std::string(words[1])};
    if (command == "TAP" && words.size() == 3) {
        const auto x = parse_f64_word(words[1], true);
        const auto y = parse_f64_word(words[2], true);
        if (!x || !y) return control::PointInvalid{};
        return control::Tap{*x, *y};
    }
    return control::Invalid{};
}

bool looks_like_http(std::string_view line) {
    const auto words = split_words(line);
    if (words.empty()) return false;
    bool method = false;
    for (const std::string_view m : kHttpMethods) method = method || words[0] == m;
    return method && line.find(" HTTP/") != std::string_view::npos;
}

std::string control_reply_text(const ControlReply& reply) {
    json::Value out = json::Value::object();
    out["error"] = optional_text(reply.error);
    out["ok"] = reply.ok;
    out["status"] = status_value_sorted(reply.status);
    return json::to_string(out) + "\n";
}

ControlReply run_control_request(CursorLink& link, const ControlRequest& request) {
    std::expected<void, std::string> done;
    if (std::holds_alternative<control::Stop>(request)) {
        done = raw_test_end(link);
    } else if (std::holds_alternative<control::Start>(request)) {
        done = std::unexpected(std::string("raw_test_enable_in_diagnostics_first"));
    } else if (const auto* orientation = std::get_if<control::Orientation>(&request)) {
        done = raw_test_set_orientation(link, orientation->target);
    } else if (const auto* tap = std::get_if<control::Tap>(&request)) {
        if (auto tapped = raw_test_tap(link, tap->x, tap->y, kNoPointIndex); !tapped) {
            done = std::unexpected(tapped.error());
        }
    } else if (std::holds_alternative<control::PointInvalid>(request)) {
        done = std::unexpected(std::string("raw_test_point_invalid"));
    } else if (std::holds_alternative<control::Invalid>(request)) {
        done = std::unexpected(std::string("raw_test_control_command_invalid"));
    }
    ControlReply reply;
    reply.ok = done.has_value();
    if (!done) reply.error = done.error();
    reply.status = raw_test_snapshot(link.state());
    return reply;
}

RawTestControlServer::RawTestControlServer(std::shared_ptr<CursorLink> link) : link_(std::move(link)) {}

RawTestControlServer::~RawTestControlServer() { stop(); }

std::expected<std::uint16_t, std::string> RawTestControlServer::start(ControlServerOptions options) {
    const std::scoped_lock lock(mutex_);
    if (thread_) return std::unexpected(std::string("raw_test_control_spawn_failed: already running"));
    auto listen = options.listen ? options.listen : &platform::listen_tcp_loopback;
    auto listener = listen(options.port);
    if (!listener) return std::unexpected("raw_test_control_bind_failed: " + listener.error().text);
    const auto port = (*listener)->local_port();
    peer_allowed_ = options.peer_allowed ? std::move(options.peer_allowed) : &same_user;
    listener_ = std::move(*listener);
    try {
        thread_.emplace([this] { serve(); });
    } catch (const std::system_error& error) {
        listener_.reset();
        return std::unexpected(std::string("raw_test_control_spawn_failed: ") + error.what());
    }
    return port.value_or(options.port);
}

void RawTestControlServer::stop() {
    std::optional<std::thread> thread;
    {
        const std::scoped_lock lock(mutex_);
        thread = std::move(thread_);
        thread_.reset();
        stopping_.store(true);
        if (listener_) listener_->shutdown();
    }
    if (thread && thread->joinable()) thread->join();
}

void RawTestControlServer::serve() {
    (void)platform::set_current_thread_name("ruzadi-raw-test-control");
    std::shared_ptr<platform::TcpListener> listener;
    {
        const std::scoped_lock lock(mutex_);
        listener = listener_;
    }
    while (!stopping_.load()) {
        auto connection = listener->accept();
        if (stopping_.load()) break;
        if (!connection) {
            // A passing fault (out of descriptors, an aborted handshake) must not end the channel.
            std::fprintf(stderr, "[VTRawTest] control accept failed: %s\n", connection.error().text.c_str());
            std::this_thread::sleep_for(kControlAcceptPause);
            continue;
        }
        handle_connection(**connection);
    }
}

void RawTestControlServer::handle_connection(platform::TcpConnection& connection) {
    if (!peer_allowed_(connection)) return;
    (void)connection.set_receive_timeout(kControlReceiveTimeout);
    const auto line = read_request_line(connection);
    if (!line || looks_like_http(*line)) return;
    const std::string reply = control_reply_text(run_control_request(*link_, parse_control_request(*line)));
    (void)connection.write_all(std::span(reinterpret_cast<const std::uint8_t*>(reply.data()), reply.size()));
}

}  // namespace vokta::cursor_link
