#pragma once
// A running cursor link for tests: the real socket on a port the system chooses, a fake clock,
// scratch files, recorded calibration log lines and events, and phones as plain UDP sockets on
// 127.0.0.1 that send hand-written datagrams.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/base/commands/testing/fake_app.hpp"
#include "desktop/bridge/app_link/app_link_message.hpp"
#include "desktop/bridge/framed_bulk/framed_sender.hpp"
#include "desktop/bridge/framed_bulk/testing/scripted_transport.hpp"
#include "desktop/cursor_link/cursor_link.hpp"
#include "desktop/cursor_link/files_test_support.hpp"
#include "desktop/cursor_link/link_payloads.hpp"
#include "platform/environment.hpp"
#include "platform/udp_socket.hpp"
#include "testing/fake_clock.hpp"

namespace vokta::cursor_link::testing {

using namespace std::chrono_literals;

inline const Instant rig_start = Instant{} + 1000s;

struct NotedGenerations {
    std::mutex mutex;
    std::vector<std::uint64_t> values;
};

struct CalLines {
    std::mutex mutex;
    std::vector<std::string> lines;

    std::vector<std::string> all() {
        const std::scoped_lock lock(mutex);
        return lines;
    }
};

// The raw test's services made for the link's state, as the composition root makes them.
using RawTestWiring = std::function<RawTestServices(const std::shared_ptr<CursorLinkState>&)>;

class LinkRig {
public:
    explicit LinkRig(bool start = true, platform::RandomSource* random = nullptr, RawTestServices raw_test = {},
                     std::function<void()> stop_hid_session = {})
        : LinkRig(
              start, random, [raw_test = std::move(raw_test)](const auto&) { return raw_test; },
              std::move(stop_hid_session)) {}

    // `link_clock`: the link's clock instead of the rig's fake one, for runs in real time.
    LinkRig(bool start, platform::RandomSource* random, const RawTestWiring& raw_test,
            std::function<void()> stop_hid_session, const platform::MonotonicClock* link_clock = nullptr) {
        LinkServices services;
        services.files = files.files;
        if (random != nullptr) services.files.random = random;
        services.note_peer_traffic = [noted = noted_generations](std::uint64_t generation) {
            const std::scoped_lock lock(noted->mutex);
            noted->values.push_back(generation);
        };
        services.clock = link_clock != nullptr ? link_clock : &clock;
        services.bundled_app_version = [] { return std::string("3.1.0"); };
        services.cal_log = [lines = cal](std::string_view tag, std::string_view text) {
            const std::scoped_lock lock(lines->mutex);
            lines->lines.push_back("[" + std::string(tag) + "] " + std::string(text));
        };
        services.selected_ipv4 = [this] { return lan_host; };
        services.qr_svg = [this](std::string_view text) -> std::expected<std::string, std::string> {
            if (qr_error) return std::unexpected(*qr_error);
            return "<svg>" + std::string(text) + "</svg>";
        };
        state = std::make_shared<CursorLinkState>(std::make_shared<CursorSampleSlot>(), std::move(stop_hid_session));
        services.raw_test = raw_test(state);
        link = std::make_shared<CursorLink>(state, std::move(services));
        if (start) {
            this->start();
        }
    }
    ~LinkRig() { link->stop_receiving(); }

    void start() {
        const platform::ScopedEnvironment environment(
            std::make_shared<platform::MapEnvironment>(platform::MapEnvironment{{"VOKTA_CURSOR_PORT", "0"}}));
        auto started = link->start_udp(app);
        ASSERT_TRUE(started) << started.error();
        port = *started;
    }

    // The payloads of "vokta://cursor-link", without the bystander's.
    std::vector<std::string> link_events() { return events({kLinkEvent}); }

    // Whether the last "vokta://cursor-link" payload so far is `payload`.
    bool last_link_event_is(std::string_view payload) {
        const auto all = link_events();
        return !all.empty() && all.back() == payload;
    }

    // The names and payloads of the events of those names, in the order emitted, without the
    // bystander's.
    std::vector<std::string> events(std::initializer_list<std::string_view> names, bool with_names = false) {
        const std::scoped_lock lock(app.mutex_);
        std::vector<std::string> out;
        for (const auto& event : app.emitted) {
            if (std::find(names.begin(), names.end(), event.event) != names.end() &&
                event.payload.find("bystander") == std::string::npos) {
                out.push_back(with_names ? event.event + " " + event.payload : event.payload);
            }
        }
        return out;
    }

    void add_code(const std::string& code, Instant at = rig_start) {
        state->lock()->pending_pairings.insert_or_assign(code, at + 900s);
    }

    vokta::testing::FakeMonotonicClock clock{rig_start};
    // What the LAN services give the pairing offers; set before the offer is made.
    std::optional<std::string> lan_host = "192.168.1.20";
    std::optional<std::string> qr_error;
    TestFiles files;
    std::shared_ptr<CalLines> cal = std::make_shared<CalLines>();
    std::shared_ptr<NotedGenerations> noted_generations = std::make_shared<NotedGenerations>();
    commands::testing::FakeApp app;
    std::shared_ptr<CursorLinkState> state;
    std::shared_ptr<CursorLink> link;
    std::uint16_t port = 0;
};

// A cursor-link socket that keeps what is sent through it.
class RecordingSocket final : public LanSocket {
public:
    platform::Result<void> send_to(const LanAddress& to, std::span<const std::uint8_t> bytes) override {
        const std::scoped_lock lock(mutex_);
        sent_.push_back({to, std::string(bytes.begin(), bytes.end())});
        return {};
    }
    struct Sent {
        LanAddress to;
        std::string text;
    };
    std::vector<Sent> sent() {
        const std::scoped_lock lock(mutex_);
        return sent_;
    }

private:
    std::mutex mutex_;
    std::vector<Sent> sent_;
};

// A loopback address no earlier call gave, for a phone whose refusals must not count against
// another's: 127.1.0.0 and up.
inline std::array<std::uint8_t, 4> fresh_loopback() {
    static std::atomic<std::uint16_t> given{0};
    const std::uint16_t n = given.fetch_add(1);
    return {127, 1, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
}

// A phone's socket on 127.0.0.1 (or another loopback address).
class Phone {
public:
    // `local`: the loopback address the phone sends from.
    explicit Phone(std::uint16_t desktop_port, std::array<std::uint8_t, 4> local = {127, 0, 0, 1})
        : desktop_port_(desktop_port), local_(local) {
        auto socket = platform::bind_udp_v4(local, 0);
        if (!socket) throw std::runtime_error(socket.error().text);
        socket_ = std::move(*socket);
    }

    void send(std::string_view text) const {
        (void)socket_->send_to(desktop(), std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }

    std::optional<std::string> receive(std::chrono::milliseconds timeout = 5s) const {
        (void)socket_->set_receive_timeout(timeout);
        std::vector<std::uint8_t> buffer(16384);
        auto got = socket_->receive(buffer);
        if (!got) return std::nullopt;
        return std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got->size));
    }

    LanAddress address() const { return LanAddress::v4(local_, *socket_->local_port()); }

private:
    platform::UdpAddress desktop() const {
        platform::UdpAddress to;
        to.bytes[0] = 127;
        to.bytes[3] = 1;
        to.port = desktop_port_;
        return to;
    }

    std::uint16_t desktop_port_;
    std::array<std::uint8_t, 4> local_;
    std::unique_ptr<platform::UdpSocket> socket_;
};

// What the desktop answered to a message: the message goes out, then a HELLO of a newer app from
// a bystander at a fresh loopback address, which is always answered. The receive thread takes
// datagrams in order, so once the bystander has its answer, any answer to the message is
// already waiting.
inline std::optional<std::string> exchange(const Phone& phone, std::string_view text, std::uint16_t desktop_port) {
    phone.send(text);
    const Phone bystander(desktop_port, fresh_loopback());
    bystander.send(R"(HELLO - {"appVersion":"bystander","protocol":2})");
    if (!bystander.receive()) {
        ADD_FAILURE() << "the bystander got no answer";
        return std::nullopt;
    }
    return phone.receive(1ms);
}

// The texts a bridge sender wrote, reassembled from its frames.
inline std::vector<std::string> bridge_texts(const framed_bulk::testing::ScriptedTransport& transport) {
    app_link::TextReassembler reassembler;
    std::vector<std::string> out;
    for (const auto& written : transport.written()) {
        const auto& bytes = written.bytes;
        if (bytes.size() < app_link::frame_overhead) continue;
        app_link::AppLinkFrame frame{bytes[2], bytes[3], {bytes.begin() + 6, bytes.end() - 2}};
        const auto message = app_link::decode_message(frame, reassembler, std::chrono::steady_clock::now());
        if (message) {
            if (const auto* text = std::get_if<app_link::message::Text>(&*message)) {
                out.emplace_back(text->bytes.begin(), text->bytes.end());
            }
        }
    }
    return out;
}

}  // namespace vokta::cursor_link::testing
