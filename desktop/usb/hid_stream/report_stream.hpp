#pragma once
// The HID report stream of a session: a WebSocket server on 127.0.0.1 at "/hid", served by the
// thread "hid-stream" to one writer at a time, through which the web app hands reports to the
// session's worker.
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/usb/hid_session/session_services.hpp"
#include "desktop/usb/hid_stream/stream_access.hpp"
#include "platform/clock.hpp"
#include "platform/random.hpp"
#include "platform/tcp_socket.hpp"

namespace vokta::hid_stream {

struct StreamOptions {
    platform::RandomSource* random = &platform::system_random();
    // Browser origins whose pages may connect.
    std::vector<std::string> allowed_origins{std::string(app_origin)};
    // How long a connection may take over its handshake, and then over its token.
    std::chrono::milliseconds token_wait{250};
    // The user who owns a connection's other end (none: not known), for the places' shares.
    std::function<std::optional<std::uint32_t>(platform::NativeHandle)> peer_owner = platform::tcp_peer_owner;
    // The time the log of dropped connections is paced by.
    const platform::MonotonicClock* clock = &platform::system_monotonic_clock();
};

// Binds the listener, makes the endpoint and starts the thread; on failure the error text starts
// with "hid_stream_bind_failed: ", "hid_stream_config_failed: ", "hid_stream_addr_failed: ",
// "hid_stream_token_failed: " or "hid_stream_spawn_failed: ".
std::expected<std::unique_ptr<hid_session::ReportStream>, std::string> open_report_stream(
    hid_session::StreamContext context, StreamOptions options = {});

// The opener a session's services take.
std::function<std::expected<std::unique_ptr<hid_session::ReportStream>, std::string>(hid_session::StreamContext)>
stream_opener(StreamOptions options = {});

}  // namespace vokta::hid_stream
