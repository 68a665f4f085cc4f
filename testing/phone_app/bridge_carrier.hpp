#pragma once
// The phone app double reached through the bridge: the phone logic behind the bridge firmware
// double instead of a UDP socket. A thread ("phone-app-bridge", joined when the carrier is
// destroyed) reads the app-link frames the desktop wrote to the board, puts the text messages
// back together for the logic, records the cursor packets and sends the logic's answers up as
// text frames. The phone also sends screenshots as blob records, whole or broken on purpose.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "testing/bridge_firmware/bridge_firmware.hpp"
#include "testing/phone_app/phone_app.hpp"
#include "testing/phone_app/phone_logic.hpp"

namespace vokta::testing::phone_app {

// How a blob is sent: as announced, or broken in one way.
enum class BlobSend : std::uint8_t { Whole, WrongDigest, Overrun, Truncated, StoppedHalfway };

class BridgeCarrier {
public:
    BridgeCarrier(bridge_firmware::BridgeFirmware& board, PhoneProfile profile);
    ~BridgeCarrier();
    BridgeCarrier(const BridgeCarrier&) = delete;
    BridgeCarrier& operator=(const BridgeCarrier&) = delete;

    // One text message up to the desktop, cut into chunk frames of at most 243 bytes.
    void send_text(std::string_view text);
    void hello(const Hello& hello);
    void ping();
    // A blob of `bytes` with its content type, in chunks of 200 bytes.
    void send_blob(std::uint32_t id, const std::vector<std::uint8_t>& bytes, std::string_view content_type,
                   BlobSend how = BlobSend::Whole);

    template <class F>
    auto with_logic(F&& f) {
        const std::lock_guard lock(mutex_);
        return std::invoke(std::forward<F>(f), logic_);
    }
    std::vector<Stamped<CursorPacket>> cursor_packets() const;
    // Blob acknowledgements the desktop sent: (id, chunks received).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> blob_acks() const;
    // Until a desktop text accepted by `match` arrived.
    bool wait_for_text(std::chrono::milliseconds timeout, const std::function<bool(std::string_view)>& match);

private:
    void run();
    void take(const bridge_firmware::AppLinkFrame& frame, Instant at);

    bridge_firmware::BridgeFirmware& board_;
    mutable std::mutex mutex_;  // guards everything below
    std::condition_variable changed_;
    PhoneLogic logic_;
    std::uint16_t text_ids_ = 0;
    std::size_t frames_seen_ = 0;
    std::optional<std::uint16_t> partial_id_;
    std::string partial_;
    std::uint16_t next_index_ = 0;
    std::vector<std::string> texts_;
    std::vector<Stamped<CursorPacket>> cursor_packets_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> acks_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace vokta::testing::phone_app
