#pragma once
// The companion phone app's side of the cursor link without a carrier: datagrams from the desktop
// go in with the time read from an injected clock, the datagrams the phone sends come out. It
// remembers the pairing the desktop gave it, answers the desktop's calibration requests and
// cursor contexts as a test scripts, keeps the link alive with PINGs and records everything it
// received with its arrival time.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock.hpp"
#include "testing/phone_app/arrival_report.hpp"
#include "testing/phone_app/discovery.hpp"
#include "testing/phone_app/phone_messages.hpp"
#include "testing/phone_app/touch_screen.hpp"

namespace vokta::testing::phone_app {

using Instant = std::chrono::steady_clock::time_point;

// A datagram from the desktop as the phone took it.
struct Inbound {
    Instant at{};
    std::uint16_t from_port = 0;
    std::string bytes;
    DesktopMessage message;
};

struct Outbound {
    Instant at{};
    std::string bytes;
};

// How the phone acknowledges a desktop calibration request.
struct CalAnswer {
    std::optional<unsigned> on_attempt = 1;   // the arrival that is answered (and every later one); none: never
    std::optional<std::string> session_id{};  // acknowledge under this session id instead of the request's
};

// How the phone confirms a cursor context.
struct ContextAnswer {
    std::optional<unsigned> on_attempt = 1;      // none: never
    std::optional<std::int32_t> display_id{};    // confirm with this display id instead of the sent one
};

// What a first pairing gave the phone; a paired phone reconnects and discovers with it.
struct Pairing {
    std::string desktop_id;
    std::string secret;
    std::optional<std::uint16_t> upload_port;
};

struct PhoneProfile {
    Hello hello{};  // model, device key, version and features of every hello; its arg and secret are set per call
    // PINGs while linked, this long after the last PING or HELLO; none: no keepalive.
    std::optional<std::chrono::milliseconds> keepalive = std::chrono::seconds(2);
};

class PhoneLogic {
public:
    explicit PhoneLogic(const platform::MonotonicClock& clock, PhoneProfile profile = {});

    // ---- What the phone sends; each returns the datagram and records it as sent. ----
    // A request naming the paired desktop (or `desktop_id` when given); the answer is checked
    // against the pairing's secret and this nonce.
    std::string discover(std::string nonce, std::optional<std::string> desktop_id = std::nullopt);
    // First pairing: the token or manual code as ARG and no secret.
    std::string hello_with_code(std::string_view code);
    // Reconnect of a paired phone: its stored secret (none stored: no secret).
    std::string hello_trusted();
    // The profile's hello with the fields the caller changed.
    std::string hello(const Hello& hello);
    std::string ping(std::string_view arg = {});
    std::string device(const DeviceFingerprint& device);
    // Numbered by the phone, one higher each time (starting at 1), or with the number given.
    std::string display_state(std::string_view document);
    std::string display_state(std::uint32_t seq, std::string_view document);
    std::string display_dirty(std::string_view reason);
    std::string rotation(std::uint16_t rotation, std::uint32_t width, std::uint32_t height);
    // Numbered per session id from 1, or with the number given (a repeat of a lost report).
    std::string cal_report(std::string_view session_id, std::string_view name, std::string_view args);
    std::string cal_report(std::string_view session_id, std::uint32_t seq, std::string_view name,
                           std::string_view args);
    std::string context_ready(std::uint64_t epoch, std::uint32_t generation, std::int32_t display_id);
    std::string log(std::string_view text);
    std::string log2(std::string_view session_id, std::uint64_t app_seq, std::uint64_t app_mono_ms,
                     std::int64_t app_session_ms, std::string_view text);
    std::string cdiag(std::string_view report_json);
    // A continuous ("latest") arrival report over the packets since the last reset.
    std::string arrival_report();
    // Bytes the test chose; recorded like any other datagram.
    std::string raw(std::string bytes);

    // ---- What the phone receives ----
    // Records the datagram and returns the phone's answers to it.
    std::vector<std::string> receive(std::string_view bytes, std::uint16_t from_port = 0);
    // Timers: delayed touch-screen hits and the keepalive PING when they are due.
    std::vector<std::string> tick();

    // ---- The simulated touch screen (touch_screen.hpp) ----
    // Off until scripted, so tests of other calibration flows meet the phone they know; once on,
    // it answers the calibration requests this phone acknowledges for the first time.
    void script_touch_screen(TouchScreenScript script);
    // A HID report that reached the phone (any carrier); returns the reports the screen sends.
    std::vector<std::string> touch_report(std::span<const std::uint8_t> report);
    // The screen's display-state document as a DSTATE, numbered like display_state.
    std::string screen_state();
    const TouchScreen& touch_screen() const { return screen_; }

    // ---- Scripting ----
    void answer_cal(std::string name, CalAnswer answer);  // for requests of this name
    void answer_cal_default(CalAnswer answer);             // for all other names
    void answer_context(ContextAnswer answer);
    void set_keepalive(std::optional<std::chrono::milliseconds> interval);
    void set_pairing(std::optional<Pairing> pairing);
    // Whether "CDIAGREQ reset <id>" restarts the measurement and "CDIAGREQ report [<id>]" is
    // answered with a run report (on by default).
    void answer_diag_requests(bool answer);

    // ---- What happened ----
    const std::vector<Inbound>& inbound() const { return inbound_; }
    const std::vector<Outbound>& outbound() const { return outbound_; }
    const std::optional<Pairing>& pairing() const { return pairing_; }
    // A compatible HI, or an OK, arrived since the last refusal.
    bool linked() const { return linked_; }
    // The cursor port a verified discovery answer gave.
    std::optional<std::uint16_t> discovered_port() const { return discovered_port_; }

private:
    std::string sent(std::string bytes);
    void on_hi(const HiReply& hi);
    std::optional<std::string> answer(CalRequest& request);
    std::optional<std::string> answer(CursorContext& context);
    std::optional<std::string> answer(const DiagRequest& request);
    std::vector<std::string> sent(std::vector<ScreenOutput> outputs);

    const platform::MonotonicClock& clock_;
    PhoneProfile profile_;
    std::vector<Inbound> inbound_;
    std::vector<Outbound> outbound_;
    std::optional<Pairing> pairing_;
    bool linked_ = false;
    std::optional<DiscoveryExpectation> discovery_;
    std::optional<std::uint16_t> discovered_port_;
    std::optional<Instant> last_keepalive_;
    std::uint32_t display_state_seq_ = 0;
    std::map<std::string, std::uint32_t> cal_report_seq_;
    std::map<std::string, CalAnswer> cal_answers_;
    CalAnswer cal_default_{};
    ContextAnswer context_answer_{};
    std::map<std::pair<std::string, std::uint32_t>, unsigned> cal_arrivals_;
    std::map<std::pair<std::uint64_t, std::uint32_t>, unsigned> context_arrivals_;
    bool answer_diag_ = true;
    ArrivalWindow arrivals_;
    std::optional<std::string> run_id_;
    std::uint32_t target_hz_ = 125;
    TouchScreen screen_;
    bool screen_on_ = false;
    std::set<std::pair<std::string, std::uint32_t>> screen_requests_;  // the requests the screen has taken
};

}  // namespace vokta::testing::phone_app
