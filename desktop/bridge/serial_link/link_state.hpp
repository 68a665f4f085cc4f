#pragma once
// What a bridge link's threads and its users share: the bridge's last handshake answers (the peer
// status), the app-link frames the bridge passed up, the text-line subscribers, the first bytes
// received, the touch-move cadence of the load clamp, and the open and app-link-armed flags.
// Each group has its own lock; the single words are read and written without one.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vokta::serial_link {

using SteadyTime = std::chrono::steady_clock::time_point;

// The bridge's answers as numbers, as the diagnostics show them: 0 and 1, or 2 before the bridge
// said anything about it since its last handshake.
enum class IosProfile : std::uint8_t { android = 0, ios = 1, not_reported = 2 };
enum class HidConnected : std::uint8_t { no = 0, yes = 1, not_reported = 2 };

struct BridgeName {
    std::string manufacturer;
    std::string product;
    friend bool operator==(const BridgeName&, const BridgeName&) = default;
};

// The bridge as its handshake answers describe it.
struct BridgePeerStatus {
    std::optional<std::string> mac;
    std::optional<BridgeName> name;
    std::optional<std::string> version;
    // Absent until a handshake reply was seen; then the firmware protocol it carried.
    std::optional<std::uint32_t> fw_proto;
    SteadyTime updated_at{};
    // The link's handshake counter after the last handshake reply.
    std::uint64_t handshake_seq = 0;
    // Changes whenever the bridge's USB side may have restarted; an iOS report made for one epoch
    // is not written in another.
    std::uint64_t session_epoch = 0;
    IosProfile ios_profile = IosProfile::not_reported;
    HidConnected hid_connected = HidConnected::not_reported;
    friend bool operator==(const BridgePeerStatus&, const BridgePeerStatus&) = default;
};

inline constexpr std::uint32_t default_touch_cadence_hz = 500;
inline constexpr std::size_t raw_capture_limit = 32;
inline constexpr std::size_t frame_queue_limit = 64;

// The touch-move load clamp's own record of the firmware's load windows.
struct LoadClampState {
    bool have_previous = false;
    std::uint32_t previous_vendor_drops = 0;
    std::uint32_t previous_hid_a_overflow = 0;
    bool engaged = false;
    // Windows in a row with new drops, and without; both stop at 255.
    std::uint8_t lossy_windows = 0;
    std::uint8_t clean_windows = 0;
};

// The twelve counters of one statistics line; a key the line does not carry counts 0.
struct FirmwareLoadCounters {
    std::uint32_t loop_p50_us = 0;
    std::uint32_t loop_p95_us = 0;
    std::uint32_t loop_p99_us = 0;
    std::uint32_t loop_max_us = 0;
    std::uint32_t vendor_water = 0;
    std::uint32_t hid_a_water = 0;
    std::uint32_t mouse_water = 0;
    std::uint32_t vendor_drops = 0;
    std::uint32_t cursor_superseded = 0;
    std::uint32_t resync = 0;
    std::uint32_t hid_a_overflow = 0;
    std::uint32_t mouse_overflow = 0;
    friend bool operator==(const FirmwareLoadCounters&, const FirmwareLoadCounters&) = default;
};

// The firmware's last statistics line as received (trimmed) and what it said.
struct FirmwareLoadRecord {
    std::string line;
    SteadyTime at{};
    FirmwareLoadCounters counters;
};

// One receiver of the link's text lines. It gets every line completed after it subscribed and
// unsubscribes by going away; the reader never waits for it.
class LineReceiver {
public:
    // The next line, waiting up to `timeout` for one; none when none came in time, and at once
    // when the link's reader has ended and every line it delivered was taken.
    std::optional<std::string> next(std::chrono::nanoseconds timeout);
    // The reader ended: no line comes any more until the port is taken again.
    [[nodiscard]] bool ended() const;

private:
    friend class LineSubscribers;
    struct Channel {
        mutable std::mutex mutex;
        std::condition_variable arrived;
        std::deque<std::string> lines;
        bool ended = false;
    };
    explicit LineReceiver(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
    std::shared_ptr<Channel> channel_;
};

class LineSubscribers {
public:
    LineReceiver subscribe();
    // Hands a copy of the line to every receiver still there and forgets the ones gone.
    void publish(const std::string& line);
    // The line source is gone (the reader ended): every receiver's wait ends, and receivers made
    // from now on start ended, until reopen().
    void end();
    void reopen();
    [[nodiscard]] std::size_t count() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::weak_ptr<LineReceiver::Channel>> channels_;
    bool ended_ = false;
};

// The app-link frames the bridge passed up, oldest first; at most 64, a newcomer pushes out the
// oldest. The wake word moves whenever a frame is queued and when the reader ends.
class FrameQueue {
public:
    void push(std::vector<std::uint8_t> frame);
    // The oldest frame; when none is queued, waits once for the word to move, for at most
    // `timeout` (whole milliseconds, rounded up), and looks again.
    std::optional<std::vector<std::uint8_t>> receive(std::chrono::nanoseconds timeout);
    // The reader ended: every waiter returns.
    void wake_all();
    [[nodiscard]] std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::deque<std::vector<std::uint8_t>> frames_;
    std::atomic<std::uint32_t> signal_{0};
};

// What the raw-receive preview shows: the first bytes since the port was opened, as hexadecimal
// and as printable text, and the totals.
struct RawReceivePreview {
    std::string hex;
    std::string ascii;
    std::uint64_t bytes_received = 0;
    std::uint64_t lines_received = 0;
    friend bool operator==(const RawReceivePreview&, const RawReceivePreview&) = default;
};

// Bytes as two-digit lower-case hexadecimal numbers joined by single spaces, and as text with
// every byte outside 0x20..0x7E shown as ".".
std::string hex_text(std::span<const std::uint8_t> bytes);
std::string ascii_text(std::span<const std::uint8_t> bytes);

struct SerialLinkState {
    explicit SerialLinkState(SteadyTime created_at);

    LineSubscribers subscribers;

    mutable std::mutex raw_capture_mutex;
    std::vector<std::uint8_t> raw_capture;
    std::atomic<std::uint64_t> bytes_received{0};
    std::atomic<std::uint64_t> lines_received{0};

    mutable std::mutex peer_mutex;
    BridgePeerStatus peer;

    FrameQueue frames;
    // Handshake replies since the link was created; a resume keeps counting.
    std::atomic<std::uint64_t> handshake_counter{0};

    mutable std::mutex firmware_load_mutex;
    std::optional<FirmwareLoadRecord> firmware_load;

    std::atomic<std::uint32_t> touch_cadence_hz{default_touch_cadence_hz};
    mutable std::mutex clamp_mutex;
    LoadClampState clamp;

    // Set while the link has a live reader.
    std::atomic<bool> open{true};
    // Set once the bridge acknowledged app-link mode; a new handshake or a released port clears it.
    std::atomic<bool> applink_armed{false};

    [[nodiscard]] BridgePeerStatus peer_status() const;
    // Back to how a freshly opened port starts: the peer status not reported, nothing captured.
    void reset_for_new_port(SteadyTime now);
    // The cadence back to its default and the clamp's windows forgotten.
    void reset_load_clamp();
    // Counts the bytes and keeps the first of them for the preview.
    void capture_raw_bytes(std::span<const std::uint8_t> bytes);
    [[nodiscard]] RawReceivePreview raw_receive_preview() const;
};

}  // namespace vokta::serial_link
