#pragma once
// A WebSocket client of the trail stream for tests and the benchmark: every operation runs on
// the client's own I/O context and gives up at its deadline, so a broken server fails a test
// instead of hanging it. Beast stays in the .cpp file.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/beast/core/error.hpp>

namespace vokta::trail_stream::testing {

// What one read brought: a text message, or the error that ended the connection (or the
// deadline); pings seen meanwhile are counted.
struct Received {
    std::optional<std::string> text;
    boost::beast::error_code error;
};

class TrailClient {
public:
    TrailClient();
    ~TrailClient();
    TrailClient(const TrailClient&) = delete;
    TrailClient& operator=(const TrailClient&) = delete;

    // Connects to a "ws://127.0.0.1:<port>/trails" address and runs the handshake.
    boost::beast::error_code connect(std::string_view url);
    boost::beast::error_code send_text(std::string_view text);
    boost::beast::error_code send_binary(std::string_view bytes);
    Received read(std::chrono::milliseconds deadline = std::chrono::seconds(5));
    // Safe to read from another thread while a read runs.
    [[nodiscard]] std::size_t pings() const;
    // The pings seen when the latest message arrived.
    [[nodiscard]] std::size_t pings_before_last_message() const;

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

}  // namespace vokta::trail_stream::testing
