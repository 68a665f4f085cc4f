#pragma once
// The cursor link as a running service: the shared state with what its handlers need of the
// application (files, clock, the phone app version shipped, the bridge route's traffic note, the
// calibration log), the per-address throttles of code guesses and refusals, and the receive thread "vokta-cursor-link" once
// the socket is started. Made once by the composition root and managed as shared state.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "desktop/cursor_link/app_files.hpp"
#include "desktop/cursor_link/address_throttle.hpp"
#include "desktop/cursor_link/cursor_link_state.hpp"
#include "desktop/cursor_link/link_socket.hpp"
#include "desktop/cursor_link/raw_test_services.hpp"
#include "platform/clock.hpp"

namespace vokta::platform::window_shell {
class AppHandle;
}

namespace vokta::cursor_link {

using AppHandle = platform::window_shell::AppHandle;

// Refusals (an incompatible or a revoked HELLO) answered to one address within a minute; more
// get no reply and no event, so a stranger cannot turn a short datagram into a longer reply or
// a stream of events.
inline constexpr std::uint32_t kRefusalsPerAddress = 3;

struct LinkServices {
    AppFiles files;
    const platform::MonotonicClock* clock = &platform::system_monotonic_clock();
    // The UTC times of the calibration session logs.
    const platform::WallClock* wall_clock = &platform::system_wall_clock();
    // The phone app version shipped with the desktop; none given: "0.0.0".
    std::function<std::string()> bundled_app_version;
    // Tells the bridge data route that its link with this generation carried the phone's traffic.
    std::function<void(std::uint64_t generation)> note_peer_traffic;
    // One calibration log line; none given: "[DEZov] [tag] text" on standard error.
    std::function<void(std::string_view tag, std::string_view text)> cal_log;
    // Pairing offers: rescans the interfaces, then names the selected one's IPv4 address.
    std::function<void()> scan_candidates;
    std::function<std::optional<std::string>()> selected_ipv4;
    // The QR code of a text as an SVG document, or the encoder's error text.
    std::function<std::expected<std::string, std::string>(std::string_view text)> qr_svg;
    // Hands a screenshot received through the bridge to the upload service (file name, bytes,
    // language tag); runs on a thread of its own.
    std::function<void(AppHandle& app, const std::string& file_name, std::vector<std::uint8_t> bytes,
                       std::string_view language)>
        ingest_usb_image;
    RawTestServices raw_test;
    // How the receive loop waits after a socket fault; none given: the thread sleeps.
    std::function<void(std::chrono::milliseconds)> pause;
};

class CursorLink {
public:
    CursorLink(std::shared_ptr<CursorLinkState> state, LinkServices services);
    // Stops and joins the receive thread.
    ~CursorLink();
    CursorLink(const CursorLink&) = delete;
    CursorLink& operator=(const CursorLink&) = delete;

    CursorLinkState& state() const { return *state_; }
    const std::shared_ptr<CursorLinkState>& shared_state() const { return state_; }
    const LinkServices& services() const { return services_; }
    const AppFiles& files() const { return services_.files; }
    Instant now() const { return services_.clock->now(); }
    void cal_log(std::string_view tag, std::string_view text) const;
    std::string bundled_app_version() const;
    // Guessing pairing codes is slowed down per address: five failed presentations within a
    // minute, and the codes that address presents are not looked up for the rest of it. The
    // linked phone's own endpoint and a pairing secret are never held back.
    AddressThrottle& throttle() { return throttle_; }
    // Refused HELLOs answered per address and minute.
    AddressThrottle& refusals() { return refusals_; }

    // Binds the cursor-link socket, records it and its port in the state and starts the receive
    // thread; the bound port, or "bind cursor-link socket: ", "set cursor-link read timeout: " or
    // "spawn cursor-link thread: " and the cause. Once only: a second call is refused.
    std::expected<std::uint16_t, std::string> start_udp(AppHandle& app, const SocketOpener& open = udp_socket_opener());
    // Ends the receive thread (its wait is woken) and joins it.
    void stop_receiving();

    // How long the receive loop may wait before its next liveness check: none while no route of
    // a peer has a clock to watch, else until the first route's time-out, at most 1 s (the
    // link's clock need not be the one the socket waits on).
    std::optional<std::chrono::milliseconds> liveness_wait();
    // Wakes the receive loop if it waits without end, so that it watches a peer another thread
    // (the bridge route's reader) has just recorded. Call after the state lock is released.
    void watch_peer_liveness();

private:
    const std::shared_ptr<CursorLinkState> state_;
    const LinkServices services_;
    AddressThrottle throttle_{5};
    AddressThrottle refusals_{kRefusalsPerAddress};
    std::mutex thread_mutex_;  // guards the thread handle and its socket, taken alone
    std::optional<std::thread> thread_;
    std::shared_ptr<LinkSocket> socket_;
    std::atomic<bool> stopping_{false};
    // Set by the receive loop before it looks for a peer to watch, cleared when it found one or
    // by the first thread that wakes it.
    std::atomic<bool> waits_without_end_{false};
};

}  // namespace vokta::cursor_link
