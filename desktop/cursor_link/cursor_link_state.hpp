#pragma once
// The one shared object of the cursor link: what the desktop knows of the companion phone app,
// the routes to it, the pairing offers handed out, the running calibration work and the
// desktop's own ports. Made once at start-up and held by shared handle by every cursor-link
// thread and command.
//
// Lock order (keep it; no lock is held across a network send, an event, a log write or a wait):
//   1. `send_lock` before the state lock (cursor packet sends, the route switch);
//   2. the state lock before the `session_log` lock, and only the ACK handler nests those two;
//   3. `cursor_context_ack`, `raw_test`, `sweep_inbox`, the sample slot's lock and the pairing
//      code throttle's lock are each taken alone, never while the state lock is held.
// Sends, events and log lines happen after the state lock is released, from copies taken under
// it; whoever changes the peer, the bridge link or the route calls `wake_stream()` after
// releasing the state lock.
#include <atomic>
#include <chrono>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "common/bounded_channel.hpp"
#include "common/json/value.hpp"
#include "desktop/cursor_link/cursor_sample_slot.hpp"
#include "desktop/cursor_link/identity_records.hpp"
#include "desktop/cursor_link/link_payloads.hpp"
#include "desktop/cursor_link/link_threads.hpp"
#include "desktop/cursor_link/message_origin.hpp"
#include "desktop/cursor_link/raw_test_session.hpp"

namespace vokta::cursor_link {

using Instant = std::chrono::steady_clock::time_point;

// A value with the mutex that guards it; lock() hands out both for the holder's own step.
template <class T>
class LockedGroup {
public:
    class Guard {
    public:
        explicit Guard(LockedGroup& group) : lock_(group.mutex_), value_(&group.value_) {}
        T& operator*() const { return *value_; }
        T* operator->() const { return value_; }

    private:
        std::unique_lock<std::mutex> lock_;
        T* value_;
    };

    Guard lock() { return Guard(*this); }

private:
    std::mutex mutex_;
    T value_{};
};

enum class SwitchReason : std::uint8_t { None = 0, LanUp = 1, UsbUp = 2, UsbLost = 3, LanLost = 4 };

// "none", "lanUp", "usbUp", "usbLost", "lanLost".
std::string_view switch_reason_word(SwitchReason reason);

// The bridge data route's framed sender for the cursor link, with the generation of its link.
struct BridgeLink {
    std::shared_ptr<framed_bulk::FramedSender> sender;
    std::uint64_t generation = 0;
};

// The linked phone. Its LAN origin counts only while the LAN clock is set.
struct PeerRecord {
    std::string device_key;  // empty when linked by a PING with a pairing code
    std::string name = "Phone";
    std::optional<Instant> bridge_clock;
    bool bridge_flag = false;  // the bridge peer flag of the origin that set the bridge clock
    std::optional<MessageOrigin> reply_origin;
    std::optional<Instant> lan_clock;
    bool blob_negotiated = false;
};

struct CalSession {
    std::string session_id;
    std::set<std::uint32_t> acked;
    std::set<std::uint32_t> seen;
    std::uint32_t next_seq = 0;
};

struct Negotiation {
    std::string app_version;
    Instant time{};
    std::string verdict;
    std::uint32_t app_protocol = 0;
};

struct RotationReport {
    std::uint16_t surface_rotation = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The documents are held by shared handle: read-only once stored, and cheap to copy out. The
// phone's own text is kept beside the reading of it, for what passes the document on.
struct DisplayStateDoc {
    std::shared_ptr<const json::Value> document;
    std::uint64_t topology_epoch = 0;
    std::shared_ptr<const std::string> text;
};

// What the phone last reported of its display; emptied when the link ends.
struct DisplayCache {
    std::optional<DeviceFingerprint> device;
    std::shared_ptr<const json::Value> device_document;
    std::optional<RotationReport> rotation_report;
    std::optional<std::uint32_t> display_state_seq;
    std::optional<DisplayStateDoc> display_state_doc;
};

// What an offer's token keeps beside the codes, for as long as the token or the manual code is
// live (a stopped offer's manual code outlives its token): its manual code, and the failed
// presentations counted against it meanwhile.
struct PendingOffer {
    std::string manual_code;
    std::uint32_t failures = 0;
};

// Everything under the state lock.
struct LinkFields {
    std::optional<BridgeLink> bridge_link;
    std::optional<PeerRecord> peer;
    std::optional<CalSession> cal_session;
    std::optional<Negotiation> last_negotiation;
    DisplayCache display;
    std::map<std::string, Instant, std::less<>> pending_pairings;  // code -> expiry
    std::map<std::string, PendingOffer, std::less<>> offers;  // token -> its offer
    std::shared_ptr<LanSocket> socket;
    std::uint64_t route_generation = 0;
    std::optional<std::uint16_t> cursor_port;
    std::optional<std::uint16_t> upload_port;
    std::uint16_t cursor_seq = 0;
    std::uint16_t last_cursor_x = 0;
    std::uint16_t last_cursor_y = 0;
    bool bridge_route_active = false;
    SwitchReason switch_reason = SwitchReason::None;
};

struct CursorContextAck {
    std::uint64_t topology_epoch = 0;
    std::uint32_t cursor_generation = 0;
    std::int32_t display_id = 0;
};

// The calibration session log, written by the module that owns its file.
class SessionLogWriter;

// The running self-test sweep's inbox of calibration records; the sweep closes it when it ends.
using SweepInbox = common::BoundedChannel<CalRecord>;

// The running self-test sweep as the dispatcher, the cancel command and the raw test's end see
// it. The cancel flag is shared without a lock: set by them, read by the sweep thread.
struct SweepHandle {
    std::shared_ptr<SweepInbox> inbox;
    std::string sweep_id;
    std::shared_ptr<std::atomic<bool>> cancel;
};

// The phone's live target: where a message to it goes now, and the route generation it was
// read under.
struct CursorTarget {
    MessageOrigin origin;
    std::uint64_t route_generation = 0;
};

// The live-target rule over fields read under the state lock: none without a peer; over the
// active bridge route the bridge origin while the bridge clock is set by a flagged origin and a
// bridge link exists; otherwise the reply origin while the LAN clock is set, through the bridge
// link or the socket, whichever it needs.
std::optional<MessageOrigin> live_target(const LinkFields& fields);

// 60 while the phone is reached through a flagged bridge origin, else 125.
std::uint32_t cursor_rate_hz(const LinkFields& fields);

// The sequence number of the next cursor packet; the counter moves on, wrapping at 65536.
std::uint16_t take_cursor_seq(LinkFields& fields);

// Drops every pairing code whose expiry is not later than `now`.
void purge_expired_pairings(std::map<std::string, Instant, std::less<>>& pending, Instant now);

inline constexpr std::string_view kBlobExtension = "esp32-blob-v1";

class CursorLinkState {
public:
    // `stop_hid_session` stops the HID session of a raw test the link end cuts short; the
    // composition root hands it in, tests a probe.
    explicit CursorLinkState(std::shared_ptr<CursorSampleSlot> stream_wake = shared_sample_slot(),
                             std::function<void()> stop_hid_session = {});

    // Ends the cursor stream and joins the link's own threads.
    ~CursorLinkState();
    CursorLinkState(const CursorLinkState&) = delete;
    CursorLinkState& operator=(const CursorLinkState&) = delete;

    LockedGroup<LinkFields>::Guard lock() { return fields_.lock(); }

    void set_upload_port(std::uint16_t port);
    std::optional<std::uint16_t> upload_port();
    std::optional<std::uint16_t> cursor_port();
    // "esp32Usb" while the bridge route is the data route, else "lan".
    std::string_view route();
    std::uint32_t cursor_target_hz();
    std::optional<CursorTarget> cursor_target();
    std::optional<DeviceFingerprint> peer_info();
    bool peer_has_extension(std::string_view name);
    void reset_discovery();
    // Stores the phone's readiness report in the raw test, when one runs.
    void note_raw_test_ready(std::uint32_t ready_seq, std::int32_t display_id);

    const std::shared_ptr<CursorSampleSlot>& sample_slot() const { return stream_wake_; }
    // Tells the cursor stream to read its target again; call with no lock held.
    void wake_stream();
    // Ends the calibration session log with its end line and detaches it; it closes when its
    // last user lets go.
    void end_session_log();
    // Stops the raw test's HID session; call with no lock held.
    void stop_hid_session();

    // The other locked groups; see the lock order above.
    LockedGroup<std::optional<CursorContextAck>> cursor_context_ack;
    LockedGroup<std::shared_ptr<SessionLogWriter>> session_log;
    LockedGroup<std::optional<RawTestSession>> raw_test;
    LockedGroup<std::optional<SweepHandle>> sweep_inbox;

    // Wake counters: bump, then wake every waiter (platform::wake_all).
    std::atomic<std::uint32_t> context_wake{0};
    std::atomic<std::uint32_t> cal_wake{0};
    std::atomic<std::uint64_t> stream_generation{0};
    std::atomic<bool> stream_enabled{false};
    // Held while a cursor packet is sent and during a route switch; taken before the state lock.
    std::mutex send_lock;
    // The cursor stream, hide and image hand-over threads, joined at shutdown.
    LinkThreads threads;

private:
    const std::shared_ptr<CursorSampleSlot> stream_wake_;
    const std::function<void()> stop_hid_session_;
    LockedGroup<LinkFields> fields_;
};

// Hands a copy of the record to the running self-test sweep; without one, or once it has ended,
// nothing happens.
void forward_to_sweep(CursorLinkState& state, const CalRecord& record);

}  // namespace vokta::cursor_link
