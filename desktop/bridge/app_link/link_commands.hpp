#pragma once
// The text commands the serial link writes to the bridge, and how it reads what comes back: a
// command is printable ASCII ended by one line feed; the answers arrive as text lines among
// everything else the bridge says, and each waiter picks its own by the text.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "desktop/bridge/app_link/text_chunks.hpp"

namespace vokta::app_link {

inline constexpr std::string_view ping_word = "PING";
inline constexpr std::string_view enable_applink_word = "ENABLE_APPLINK";
// The bridge's answer to ENABLE_APPLINK.
inline constexpr std::string_view applink_ack = "OK:APPLINK";

// App-link mode exists from this handshake protocol on.
inline constexpr std::uint32_t applink_min_fw_proto = 3;

// The bytes of one command line; none for a text that would not stay one printable line (a line
// feed inside it would end the command early and start another one).
std::optional<std::vector<std::uint8_t>> command_line(std::string_view text);

std::vector<std::uint8_t> ping_command();
std::vector<std::uint8_t> enable_applink_command();

// `fw_proto` is none until the bridge answered a handshake; arming is not even tried before.
bool applink_supported(std::optional<std::uint32_t> fw_proto);

// Whether a line from the bridge acknowledges app-link mode; white space around it is allowed.
bool is_applink_ack(std::string_view line);

inline constexpr std::chrono::milliseconds ping_repeat_interval{750};

// How far the bridge has answered a ping, judged from the peer status: a handshake committed
// after the ping began, and the bridge's HID state since.
enum class PingProgress : std::uint8_t { no_handshake, handshake, answered };

PingProgress ping_progress(std::uint64_t handshake_seq_before, std::uint64_t handshake_seq, bool hid_state_known);

// When a ping writes PING again and when it gives up. The serial link writes the first PING,
// then waits for a line until wake_at() and asks after_wait what to do; lines only wake the
// wait, the answer is read from the peer status.
class PingSchedule {
public:
    enum class Step : std::uint8_t {
        answered,        // return the peer status
        handshake_only,  // deadline passed after a handshake without a HID state: return it anyway
        unanswered,      // deadline passed without a handshake: return nothing
        ping_again,      // write PING again (a failed write returns nothing), then wait
        wait,
    };

    PingSchedule(SteadyTime first_ping_at, std::chrono::steady_clock::duration timeout);

    SteadyTime wake_at() const { return std::min(deadline_, next_ping_); }

    // `line_arrived`: whether a line ended the wait; a wait that ends early without one (a
    // spurious wake) does not bring the next PING forward.
    Step after_wait(SteadyTime now, bool line_arrived, PingProgress progress);

private:
    SteadyTime deadline_;
    SteadyTime next_ping_;
};

}  // namespace vokta::app_link
