#pragma once
// The phone app double on a real UDP socket on 127.0.0.1: the phone logic behind a thread
// ("phone-app-udp", joined when the double is destroyed) that receives the desktop's datagrams,
// stamps and records them, sends the logic's answers and its keepalive PINGs. Tests drive the
// phone through the calls below and await what the desktop sent with a deadline.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

#include "testing/phone_app/hostile.hpp"
#include "testing/phone_app/phone_logic.hpp"

namespace vokta::testing::phone_app {

struct PhoneAppOptions {
    std::uint16_t desktop_port = 8422;  // where the desktop's cursor-link socket listens on 127.0.0.1
    std::uint16_t local_port = 0;       // the phone's own port; 0: one the system chooses
    PhoneProfile profile{};
    // The phone's clock (keepalives, delayed touch-screen hits, arrival stamps); none: the system's.
    const platform::MonotonicClock* clock = nullptr;
};

// One received message of kind M with its arrival.
template <class M>
struct Stamped {
    Instant at{};
    std::uint16_t from_port = 0;
    M message{};
};

class PhoneApp {
public:
    // Binds and starts receiving; throws std::system_error when the socket cannot be set up.
    explicit PhoneApp(PhoneAppOptions options);
    ~PhoneApp();
    PhoneApp(const PhoneApp&) = delete;
    PhoneApp& operator=(const PhoneApp&) = delete;

    std::uint16_t port() const { return port_; }

    // The app is gone: the thread ends and nothing more is received or answered. What was
    // recorded stays readable; the send calls still send (a stale phone's datagrams).
    void stop();

    // ---- Sending: each call sends one datagram to the desktop at once (see PhoneLogic). ----
    // An empty nonce asks for a fresh one; returns the nonce sent.
    std::string discover(std::string nonce = {}, std::optional<std::string> desktop_id = std::nullopt);
    void hello_with_code(std::string_view code);
    void hello_trusted();
    void hello(const Hello& hello);
    void ping(std::string_view arg = {});
    void send_device(const DeviceFingerprint& device);
    void send_display_state(std::string_view document);
    void send_display_state(std::uint32_t seq, std::string_view document);
    void send_display_dirty(std::string_view reason);
    void send_rotation(std::uint16_t rotation, std::uint32_t width, std::uint32_t height);
    void send_cal_report(std::string_view session_id, std::string_view name, std::string_view args);
    void send_cal_report(std::string_view session_id, std::uint32_t seq, std::string_view name, std::string_view args);
    void send_context_ready(std::uint64_t epoch, std::uint32_t generation, std::int32_t display_id);
    void send_log(std::string_view text);
    void send_log2(std::string_view session_id, std::uint64_t app_seq, std::uint64_t app_mono_ms,
                   std::int64_t app_session_ms, std::string_view text);
    void send_cdiag(std::string_view report_json);
    void send_arrival_report();
    void send_raw(std::string bytes);
    void send_hostile(Hostile kind, const HostileContext& context = {});

    // ---- Scripting and state, under the double's lock (return copies, not references) ----
    template <class F>
    auto with_logic(F&& f) {
        const std::lock_guard lock(mutex_);
        return std::invoke(std::forward<F>(f), logic_);
    }
    void answer_cal(std::string name, CalAnswer answer);
    void answer_cal_default(CalAnswer answer);
    void answer_context(ContextAnswer answer);
    void set_keepalive(std::optional<std::chrono::milliseconds> interval);
    std::optional<Pairing> pairing() const;
    bool linked() const;

    // ---- The simulated touch screen (touch_screen.hpp) ----
    void script_touch_screen(TouchScreenScript script);
    // A HID report that reached the phone, from any thread; the screen's answers leave at once.
    void feed_touch_report(std::span<const std::uint8_t> report);
    // feed_touch_report as a callable for a carrier's report hook, valid while this double lives:
    // `emulated_phone.on_hid_event(3, app.touch_sink())`, or called from a scripted HID
    // transport's send handler with each report it is handed.
    std::function<void(std::span<const std::uint8_t>)> touch_sink();
    // The screen's display-state document as a DSTATE.
    void send_screen_state();
    std::vector<TouchRecord> touches() const;
    // Until the screen has taken at least `count` touch-downs; true when it did.
    bool wait_for_touches(std::chrono::milliseconds timeout, std::size_t count);

    // ---- What the desktop sent ----
    std::vector<Inbound> received() const;
    // How many datagrams have arrived: a mark for the `since` of the calls below.
    std::size_t received_count() const;
    std::vector<Outbound> sent() const;

    // Messages of kind M received at index `since` or later, in arrival order.
    template <class M>
    std::vector<Stamped<M>> received_of(std::size_t since = 0) const {
        const std::lock_guard lock(mutex_);
        return collect<M>(since);
    }

    // The first message of kind M at index `since` or later that `match` accepts, awaited until
    // `timeout` has passed; none when it did not come.
    template <class M, class Match>
    std::optional<Stamped<M>> wait_for(std::chrono::milliseconds timeout, Match&& match, std::size_t since = 0) {
        std::unique_lock lock(mutex_);
        std::optional<Stamped<M>> found;
        changed_.wait_for(lock, timeout, [&] {
            for (auto& stamped : collect<M>(since)) {
                if (match(stamped.message)) {
                    found = std::move(stamped);
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    template <class M>
    std::optional<Stamped<M>> wait_for(std::chrono::milliseconds timeout, std::size_t since = 0) {
        return wait_for<M>(timeout, [](const M&) { return true; }, since);
    }

    // The first datagram of any kind at index `since` or later that `match` accepts.
    template <class Match>
    std::optional<Inbound> wait_for_inbound(std::chrono::milliseconds timeout, Match&& match, std::size_t since = 0) {
        std::unique_lock lock(mutex_);
        std::optional<Inbound> found;
        changed_.wait_for(lock, timeout, [&] {
            const auto& all = logic_.inbound();
            for (std::size_t i = since; i < published_; ++i) {
                if (match(all[i])) {
                    found = all[i];
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // Until at least `count` messages of kind M arrived at `since` or later; true when they did.
    template <class M>
    bool wait_for_count(std::chrono::milliseconds timeout, std::size_t count, std::size_t since = 0) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return collect<M>(since).size() >= count; });
    }

    // Sends a PING and waits for the desktop's OK to it. The desktop takes a phone's datagrams in
    // order, so once the OK is in, everything sent before the PING has been handled.
    bool ping_answered(std::chrono::milliseconds timeout) {
        const auto mark = received_count();
        ping();
        return wait_for<OkReply>(timeout, mark).has_value();
    }

private:
    template <class M>
    std::vector<Stamped<M>> collect(std::size_t since) const {
        std::vector<Stamped<M>> out;
        const auto& all = logic_.inbound();
        for (std::size_t i = since; i < published_; ++i) {
            if (const auto* message = std::get_if<M>(&all[i].message)) {
                out.push_back({all[i].at, all[i].from_port, *message});
            }
        }
        return out;
    }

    // Makes a datagram with the logic under the lock and sends it outside it.
    template <class F>
    void send_made(F&& make) {
        std::string bytes;
        std::uint16_t to = 0;
        {
            const std::lock_guard lock(mutex_);
            bytes = std::invoke(std::forward<F>(make), logic_);
            to = destination();
        }
        transmit(bytes, to);
    }
    // The desktop's port: the one a verified discovery answer gave, else the configured one.
    std::uint16_t destination() const;
    void transmit(std::string_view bytes, std::uint16_t to) const;
    void run();

    std::uint16_t desktop_port_;
    int socket_ = -1;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    PhoneLogic logic_;
    std::uint64_t nonces_ = 0;
    std::size_t published_ = 0;  // the received datagrams whose answers have left
    bool stopping_ = false;  // under mutex_
    std::thread thread_;
};

}  // namespace vokta::testing::phone_app
