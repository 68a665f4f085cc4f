#pragma once
// vokta-cli raw-test: one command line to the desktop's raw-test control channel on
// 127.0.0.1:8424, its one reply line printed and judged.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "cli/command_line.hpp"
#include "cli/usb_commands.hpp"
#include "platform/clock.hpp"
#include "platform/tcp_socket.hpp"

namespace vokta::cli {

inline constexpr std::uint16_t kRawTestControlPort = 8424;
inline constexpr std::chrono::milliseconds kRawTestConnectLimit{2000};
// The desktop answers within its own receive limit, or after at most 5.8 s of waiting for the
// phone (STOP, ORIENTATION); a listener that never answers must not hang the tool.
inline constexpr std::chrono::milliseconds kRawTestReplyLimit{8000};
// The desktop's reply is one short JSON line; whoever holds the port must not make the tool
// gather more than this.
inline constexpr std::size_t kRawTestReplyCap = 65536;

inline constexpr const char* kRawTestConnectContext =
    "connect to running Vokta desktop raw-test control (enable the test in Diagnostics first)";

// "STATUS", "STOP", "ORIENTATION <target>", "TAP <x> <y>" with the coordinates in their shortest
// plain decimal form.
std::string raw_test_line(const command::RawTest& command);

// "50", "12.5", "1000000000000000000000", "0.0000001", "-0", "inf", "NaN".
std::string coordinate_text(double value);

struct RawTestEndpoint {
    std::uint16_t port = kRawTestControlPort;
    std::chrono::milliseconds reply_limit = kRawTestReplyLimit;
    const platform::MonotonicClock* clock = &platform::system_monotonic_clock();
    std::function<platform::Result<std::unique_ptr<platform::TcpConnection>>(std::uint16_t port,
                                                                             std::chrono::milliseconds timeout)>
        connect = platform::connect_tcp_loopback;
};

// Sends the line, prints the trimmed reply, succeeds when its "ok" is the boolean true.
CommandResult raw_test_request(const std::string& line, const Output& output, const RawTestEndpoint& endpoint = {});

}  // namespace vokta::cli
