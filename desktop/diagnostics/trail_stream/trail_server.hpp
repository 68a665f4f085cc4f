#pragma once
// The finger-trail stream: a WebSocket server on the loopback interface that carries the
// engine's virtual contacts and cursor to the mapping window. A client proves itself with the
// process's random token as its first message; only the newest admitted client is served. The
// engine hands in frames through a one-frame mailbox, a newer frame replacing one not yet sent,
// so it never waits on the network. Once a second the sender writes a perf line.
//
// Threads: "vokta-trail-stream" accepts and admits clients one after another; each admitted
// client gets a "vokta-trail-cast" that sends until it fails, a newer client is admitted or the
// stream shuts down. Both are detached; `shut_down` ends them and waits for them, so that none
// runs on while the process tears down what they use. The mailbox mutex guards only the pending
// frame; the threads mutex only the count of running threads.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/diagnostics/trail_stream/trail_frame.hpp"

namespace vokta::trail_stream {

inline constexpr std::string_view log_target = "vokta_lib::runtime_engine::trail_stream";

struct TrailEndpoint {
    std::string url;
    std::string token;
};

// Appends one line to the runtime-perf log: the file's path, or the failure's text.
using PerfAppend = std::function<std::expected<std::string, std::string>(std::string_view line)>;

struct TrailOptions {
    // How long a connection has for its handshake and its token before the next is accepted.
    std::chrono::milliseconds admit_timeout{2000};
    std::chrono::milliseconds send_timeout{2000};
    std::chrono::milliseconds ping_after{200};
    // Called by the sender as each frame's send begins; tests hold a send in progress with it.
    std::function<void()> on_send;
};

class TrailStream : public std::enable_shared_from_this<TrailStream> {
public:
    static std::shared_ptr<TrailStream> create(TrailOptions options = {});

    // Starts the server on the first successful call; then the same endpoint. `append` is kept
    // from the call that starts the server.
    std::expected<TrailEndpoint, std::string> endpoint(PerfAppend append);
    // Engine thread: constant time, one atomic load while no client is served.
    void publish(const TrailFrame& frame);
    [[nodiscard]] bool active() const { return active_.load(std::memory_order_acquire); }
    // Stops accepting, ends the served client's sender (its last perf line written, the client
    // sent a close) and waits up to `wait` for both threads to return; true when they have. No
    // client is served afterwards.
    bool shut_down(std::chrono::milliseconds wait = std::chrono::seconds(10));

    explicit TrailStream(TrailOptions options) : options_(std::move(options)) {}

private:
    struct Listener;
    struct Connection;

    void listen(const std::shared_ptr<Listener>& listener);
    bool admit(Connection& connection, const std::string& token);
    void broadcast(std::unique_ptr<Connection> connection, std::uint64_t generation);
    void write_perf(TrailPerf& own);
    // Counts a thread about to start, and one that has returned.
    void thread_started();
    void thread_ended();

    TrailOptions options_;
    std::mutex endpoint_mutex_;
    std::optional<TrailEndpoint> endpoint_;
    PerfAppend append_;

    std::mutex mailbox_mutex_;
    std::condition_variable frame_ready_;
    std::optional<TrailFrame> pending_;
    std::atomic<std::uint64_t> published_{0};
    std::atomic<std::uint64_t> publish_total_ns_{0};
    std::atomic<std::uint64_t> publish_max_ns_{0};
    std::atomic<std::uint64_t> coalesced_{0};

    std::atomic<std::uint64_t> generation_{0};
    std::atomic<bool> active_{false};
    std::atomic<bool> stopping_{false};
    std::shared_ptr<Listener> listener_;

    std::mutex threads_mutex_;
    std::condition_variable threads_done_;
    int running_threads_ = 0;
};

// The process's stream, made on first use.
std::expected<TrailEndpoint, std::string> endpoint(const PerfAppend& append);
void publish(const TrailFrame& frame);
// At exit: the process's stream shut down (at once when it never started).
void shut_down();

// A token: 16 random bytes as a version-4 UUID in 32 lower-case hex digits; empty when the
// system random source failed.
std::string make_token();

}  // namespace vokta::trail_stream
