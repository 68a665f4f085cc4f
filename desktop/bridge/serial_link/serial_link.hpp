#pragma once
// The bridge link: the one open serial port to the bridge, with its writer thread
// ("vokta-serial-writer") and reader thread ("vokta-serial-link") and the state both share. The
// application keeps at most one active link in its registry, next to a port claim: while the
// firmware flasher or the bridge probe has claimed a port, no link opens on it. A link can let
// its port go without ending (for flashing, for the baud scan) and take it again; its writer runs
// on in between and fails writes with "serial link suspended".
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "desktop/bridge/serial_link/cursor_write_record.hpp"
#include "desktop/bridge/serial_link/link_state.hpp"
#include "desktop/bridge/serial_link/serial_writer.hpp"
#include "platform/clock.hpp"
#include "platform/error.hpp"
#include "platform/serial_port.hpp"

namespace vokta::serial_link {

inline constexpr std::uint32_t link_baud = 921600;

inline constexpr std::string_view serial_open_failed = "serial_open_failed";
// The causes of a failed open the user can act on, after the same code.
inline constexpr std::string_view serial_open_not_listed = "serial_open_failed: not_listed";
inline constexpr std::string_view serial_open_permission_denied = "serial_open_failed: permission_denied";
inline constexpr std::string_view serial_open_busy = "serial_open_failed: busy";
inline constexpr std::string_view port_busy_flashing = "port_busy_flashing";
inline constexpr std::string_view port_busy_diagnostic = "port_busy_diagnostic";

using PortOpener =
    std::function<platform::Result<std::unique_ptr<platform::SerialPort>>(std::string_view name, std::uint32_t baud)>;
// Whether a port name is one of this machine's serial ports right now.
using PortLookup = std::function<bool(std::string_view name)>;
// The listed port a name stands for (a stable /dev/serial/by-id name becomes its device); none
// when it stands for none.
using PortResolver = std::function<std::optional<std::string>(std::string_view name)>;

// What links are made with. The defaults are the machine's own ports and clock.
struct LinkEnvironment {
    const platform::MonotonicClock* clock = &platform::system_monotonic_clock();
    PortOpener open_port;
    PortLookup port_listed;
    // Tried first; a name it does not know is still a port when port_listed takes it (as itself).
    PortResolver resolve_port;
    // Where the writer hands its cursor-write records while diagnostics record; none: nowhere.
    std::shared_ptr<CursorWriteSink> cursor_writes;
    // The cursor stream's clock in microseconds, which cursor frames are stamped on; empty: the
    // writer records no cursor host times.
    std::function<std::uint64_t()> cursor_clock_us;
};

// The machine's serial ports: opened with the platform's port, looked up in its port listing.
LinkEnvironment system_link_environment();

// The listed port's name for a name the user gave; none when it is no port of the environment.
std::optional<std::string> listed_port(const LinkEnvironment& environment, std::string_view name);

// A link is shared by handle by everyone who uses the bridge; only the registry closes it.
struct SerialLink {
    // Takes the open port; starts the writer (std::system_error when no thread can be started).
    SerialLink(std::string port, LinkEnvironment environment, std::shared_ptr<platform::SerialPort> handle);
    // Closes the link if it still runs.
    ~SerialLink();
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    // The listed port's name (a stable name the caller gave becomes its device's).
    const std::string port;
    const LinkEnvironment environment;
    // Empty while the link is suspended and after it closed.
    const std::shared_ptr<PortSlot> port_slot;
    const std::shared_ptr<SerialLinkState> state;
    const std::shared_ptr<std::atomic<bool>> reader_stop;
    const std::unique_ptr<SerialWriter> writer;

    // Serialises letting the port go, taking it again and closing.
    std::mutex lifecycle_mutex;
    std::mutex reader_mutex;
    std::optional<std::thread> reader;
};

// The application's one active link and the port claim; the two have separate locks and are
// never held together.
class BridgeLinkRegistry {
public:
    explicit BridgeLinkRegistry(LinkEnvironment environment = system_link_environment());
    const LinkEnvironment& environment() const { return environment_; }

private:
    friend std::expected<std::shared_ptr<SerialLink>, std::string> open_bridge_port(BridgeLinkRegistry&,
                                                                                    std::string_view);
    friend std::shared_ptr<SerialLink> current_link(BridgeLinkRegistry&);
    friend std::optional<std::string_view> claim_port(BridgeLinkRegistry&, std::string_view, std::string_view);
    friend void release_claim(BridgeLinkRegistry&);
    friend std::optional<std::string_view> claim_for(BridgeLinkRegistry&, std::string_view);
    friend void close_active(BridgeLinkRegistry&);

    struct Claim {
        std::string port;
        std::string_view code;
    };

    LinkEnvironment environment_;
    std::mutex claim_mutex_;
    std::optional<Claim> claim_;
    std::mutex active_mutex_;
    std::shared_ptr<SerialLink> active_;
};

// The link for `port`: the active one when it is on that port and open, the active one resumed
// when it had let its port go, else a new link replacing the active one. Errors are the claim's
// code or "serial_open_failed", with the cause when the user can act on it. A stable name of a
// listed port stands for that port, here and in the claims.
std::expected<std::shared_ptr<SerialLink>, std::string> open_bridge_port(BridgeLinkRegistry& registry,
                                                                         std::string_view port);
std::shared_ptr<SerialLink> current_link(BridgeLinkRegistry& registry);
// The active link only when it is on exactly this port and open.
std::shared_ptr<SerialLink> link_for_port(BridgeLinkRegistry& registry, std::string_view port);
// Claims the port for `code` (replacing a claim of another port); when this port is claimed
// already the claim stays and its holder's code is returned.
std::optional<std::string_view> claim_port(BridgeLinkRegistry& registry, std::string_view port, std::string_view code);
void release_claim(BridgeLinkRegistry& registry);
// The code of the claim on exactly this port, if there is one.
std::optional<std::string_view> claim_for(BridgeLinkRegistry& registry, std::string_view port);
// Closes the active link, if any, and forgets it: the application is ending.
void close_active(BridgeLinkRegistry& registry);

// A new link on the port, open, with both threads running. Used by open_bridge_port.
std::expected<std::shared_ptr<SerialLink>, std::string> open_link(const LinkEnvironment& environment,
                                                                  std::string_view port);
// Stops both threads and closes the port.
void close_link(SerialLink& link);
// Lets the port go, keeping the writer: for the firmware flasher and the baud scan.
void suspend_for_flashing(SerialLink& link);
void release_for_baud_scan(SerialLink& link);
// Takes the port again; at once when the link still holds it.
std::expected<void, std::string> resume(SerialLink& link);

// Opens the port at the link's speed; after a WARN naming the system's error,
// "serial_open_failed: not_listed", ": permission_denied", ": busy" or plain "serial_open_failed".
std::expected<std::shared_ptr<platform::SerialPort>, std::string> open_overlapped(const LinkEnvironment& environment,
                                                                                  std::string_view port);

BridgePeerStatus peer_status(const SerialLink& link);
void reset_load_clamp(SerialLink& link);
// Lifts an engaged touch-move clamp at the user's request.
void release_touch_clamp(SerialLink& link);
RawReceivePreview raw_receive_preview(const SerialLink& link);

// The HID session's transport as the raw-test logs name it.
struct HidBridgeInfo {
    std::string transport;
    std::optional<std::string> port;
};

// One line describing the route, the HID transport and the link for the raw-test session logs.
std::string describe_transport(std::string_view route, const std::optional<HidBridgeInfo>& hid, const SerialLink* link,
                               SteadyTime now);

}  // namespace vokta::serial_link
