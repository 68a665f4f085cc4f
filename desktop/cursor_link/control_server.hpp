#pragma once
// The raw-test control channel: one-line commands on 127.0.0.1:8424 that read the raw test's
// status, turn the phone's test surface, tap and stop the test from a console tool, one
// connection at a time on the thread "ruzadi-raw-test-control". Only the local user who runs the
// desktop is served; a request that looks like HTTP (a browser page reaching the port) is closed
// unanswered.
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "desktop/cursor_link/cursor_link.hpp"
#include "desktop/cursor_link/raw_test_run.hpp"
#include "platform/tcp_socket.hpp"

namespace vokta::cursor_link {

inline constexpr std::uint16_t kRawTestControlPort = 8424;
inline constexpr std::size_t kControlLineLimit = 8192;
inline constexpr std::chrono::milliseconds kControlReceiveTimeout{2000};
inline constexpr std::chrono::milliseconds kControlAcceptPause{100};

namespace control {
struct Status {};
struct Stop {};
struct Start {};
struct Orientation {
    std::string target;
};
struct Tap {
    double x = 0;
    double y = 0;
};
struct PointInvalid {};
struct Invalid {};
}  // namespace control

using ControlRequest = std::variant<control::Invalid, control::Status, control::Stop, control::Start,
                                    control::Orientation, control::Tap, control::PointInvalid>;

// The command of one request line (words split at white space, case-sensitive).
ControlRequest parse_control_request(std::string_view line);

// A method word followed later by " HTTP/": a web request, never a control line.
bool looks_like_http(std::string_view line);

struct ControlReply {
    bool ok = false;
    std::optional<std::string> error;
    RawTestStatus status;
};

// {"error":...,"ok":...,"status":{...}} and a line feed, members in alphabetical order.
std::string control_reply_text(const ControlReply& reply);

// Runs the command on the raw test and takes the status after it.
ControlReply run_control_request(CursorLink& link, const ControlRequest& request);

struct ControlServerOptions {
    std::uint16_t port = kRawTestControlPort;
    // Whether the connection's other end may be served; default: it belongs to this user.
    std::function<bool(platform::TcpConnection&)> peer_allowed{};
    std::function<platform::Result<std::unique_ptr<platform::TcpListener>>(std::uint16_t)> listen{};
};

class RawTestControlServer {
public:
    explicit RawTestControlServer(std::shared_ptr<CursorLink> link);
    ~RawTestControlServer();
    RawTestControlServer(const RawTestControlServer&) = delete;
    RawTestControlServer& operator=(const RawTestControlServer&) = delete;

    // Binds and starts the thread once; the bound port, or "raw_test_control_bind_failed: " /
    // "raw_test_control_spawn_failed: " and the cause.
    std::expected<std::uint16_t, std::string> start(ControlServerOptions options = {});
    // Ends the thread after the connection it serves, and joins it.
    void stop();

    // One connection: its request line, the command, the reply. Public for the tests.
    void handle_connection(platform::TcpConnection& connection);

private:
    void serve();

    const std::shared_ptr<CursorLink> link_;
    std::function<bool(platform::TcpConnection&)> peer_allowed_;
    std::mutex mutex_;  // guards the thread and the listener handles, taken alone
    std::optional<std::thread> thread_;
    std::shared_ptr<platform::TcpListener> listener_;
    std::atomic<bool> stopping_{false};
};

}  // namespace vokta::cursor_link
