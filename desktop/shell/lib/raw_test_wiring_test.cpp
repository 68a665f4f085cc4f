// The raw-coordinate test through the services the composition root makes of the real HID
// session, with the session on its scripted transport and the phone app double on the LAN.
#include "desktop/shell/lib/raw_test_wiring.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <span>

#include "desktop/bridge/serial_link/serial_link.hpp"
#include "desktop/cursor_link/calibration_test_support.hpp"
#include "desktop/cursor_link/raw_test_run.hpp"
#include "desktop/cursor_link/receive_loop.hpp"
#include "desktop/usb/hid_session/fake_transport.hpp"
#include "desktop/usb/hid_session/hid_session_state.hpp"
#include "testing/eventually.hpp"

namespace vokta::lib {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
namespace ph = vokta::testing::phone_app;

template <class T>
bool fails_with(const std::expected<T, std::string>& outcome, std::string_view code) {
    return !outcome && outcome.error() == code;
}

// A touch report at the transport, with the moment the worker handed it over.
struct Arrival {
    std::chrono::steady_clock::time_point at;
    std::uint16_t kind = 0;
    Bytes report;
};

class RawTestOnHidSession : public ::testing::Test {
protected:
    void SetUp() override {
        script_->on_send =
            [this](const hid_session::testing::SentReport& sent) -> std::expected<void, hid_transport::HidSendError> {
            const std::scoped_lock lock(mutex_);
            arrivals_.push_back({std::chrono::steady_clock::now(), sent.kind, sent.bytes});
            return {};
        };
        hid_session::HidSessionStartArgs args;
        args.device_selector = "phone-1";
        args.devices = {hid::HidDeviceKind::Touch};
        ASSERT_TRUE(hid_->start_session(args));
    }

    void TearDown() override { hid_->stop_from_lifecycle(); }

    hid_session::SessionServices session_services() {
        hid_session::SessionServices s;
        s.find_device = [](const std::string& id) -> std::optional<vokta_pal::UsbDeviceId> {
            return vokta_pal::UsbDeviceId{0x18D1, 0x2D01, id, "S1"};
        };
        s.open_accessory = [script = script_](const vokta_pal::UsbDeviceId&, const hid_session::DeviceKinds&)
            -> std::expected<std::unique_ptr<hid_transport::HidTransport>, std::string> {
            return std::make_unique<hid_session::testing::FakeTransport>(script);
        };
        s.emit_event = [](std::string_view, const json::Value&) -> std::optional<std::string> { return std::nullopt; };
        return s;
    }

    std::vector<Arrival> arrivals() {
        const std::scoped_lock lock(mutex_);
        return arrivals_;
    }

    std::vector<std::string> cal_lines_with(std::string_view part) {
        std::vector<std::string> out;
        for (const auto& line : linked_.rig.cal->all()) {
            if (line.find(part) != std::string::npos) out.push_back(line);
        }
        return out;
    }

    std::size_t requests_named(std::string_view name) {
        return static_cast<std::size_t>(std::ranges::count_if(linked_.app->received_of<ph::CalRequest>(),
                                                              [&](const auto& r) { return r.message.name == name; }));
    }

    std::mutex mutex_;
    std::vector<Arrival> arrivals_;
    std::shared_ptr<hid_session::testing::TransportScript> script_ =
        std::make_shared<hid_session::testing::TransportScript>();
    std::shared_ptr<hid_session::HidSessionState> hid_ = std::make_shared<hid_session::HidSessionState>(
        session_services());
    std::shared_ptr<serial_link::BridgeLinkRegistry> serial_links_ =
        std::make_shared<serial_link::BridgeLinkRegistry>();
    // When each report was handed to the HID session: the tap's hold is made on this side, and the
    // transport's arrival times also carry however late the session's worker woke for each.
    std::vector<std::chrono::steady_clock::time_point> sent_at_;  // under mutex_
    cursor_link::testing::LinkedPhone linked_{
        [this](const std::shared_ptr<cursor_link::CursorLinkState>& state) {
            cursor_link::RawTestServices services = raw_test_services(hid_, serial_links_, state);
            services.send_report =
                [this, send = std::move(services.send_report)](std::uint16_t id, std::span<const std::uint8_t> report) {
                    {
                        const std::scoped_lock lock(mutex_);
                        sent_at_.push_back(std::chrono::steady_clock::now());
                    }
                    return send(id, report);
                };
            return services;
        },
        [hid = hid_] { hid->stop_from_lifecycle(); }};
    cursor_link::testing::LinkRig& rig_ = linked_.rig;
};

TEST_F(RawTestOnHidSession, ATapReachesTheTransportAsDownThenUpAndEndStopsTheSession) {
    const auto begun = cursor_link::raw_test_begin(*rig_.link, false);
    ASSERT_TRUE(begun) << begun.error();
    // The transport line is the running session's, read through the wiring.
    EXPECT_EQ(cal_lines_with("link route=lan hid=aoa serial=absent").size(), 1U);

    const auto started = std::chrono::steady_clock::now();
    const auto tap = cursor_link::raw_test_tap(*rig_.link, 50, 100, cursor_link::kNoPointIndex);
    ASSERT_TRUE(tap) << tap.error();
    EXPECT_GE(std::chrono::steady_clock::now() - started, 35ms);
    // The transport counts an attempt before its handler notes the arrival.
    ASSERT_TRUE(vokta::testing::eventually([&] { return arrivals().size() >= 2; }));
    const auto got = arrivals();
    ASSERT_EQ(got.size(), 2U);
    EXPECT_EQ(got[0].kind, hid_session::touch_report_kind);
    EXPECT_EQ(got[0].report, (Bytes{1, 0, 0, 64, 0, 0, 255, 127, 0, 0, 1}));
    EXPECT_EQ(got[1].kind, hid_session::touch_report_kind);
    EXPECT_EQ(got[1].report, (Bytes{0, 0, 0, 64, 0, 0, 255, 127, 0, 0, 0}));
    {
        const std::scoped_lock lock(mutex_);
        ASSERT_EQ(sent_at_.size(), 2U);
        EXPECT_GE(sent_at_[1] - sent_at_[0], 35ms) << "the up report follows the tap's hold";
    }

    ASSERT_TRUE(cursor_link::raw_test_end(*rig_.link));
    EXPECT_FALSE(hid_->is_active());
    EXPECT_TRUE(script_->wait_closed());
    // The double notes a request just after answering it.
    EXPECT_TRUE(vokta::testing::eventually([&] { return requests_named("END") == 1; }));
    // Both sessions are gone: a tap finds none, and the wiring refuses a send.
    EXPECT_TRUE(fails_with(cursor_link::raw_test_tap(*rig_.link, 1, 1, 0), "raw_test_not_active"));
    EXPECT_TRUE(fails_with(rig_.link->services().raw_test.send_report(3, Bytes(11, 0)), "session_not_running"));
}

TEST_F(RawTestOnHidSession, AnUnacknowledgedBeginTimesOutAndKeepsTheSession) {
    linked_.app->answer_cal("BEGIN", ph::CalAnswer{.on_attempt = std::nullopt});
    const auto begun = cursor_link::raw_test_begin(*rig_.link, false);
    ASSERT_FALSE(begun);
    EXPECT_EQ(begun.error(), "app_timeout");
    EXPECT_FALSE(cursor_link::raw_test_snapshot(*rig_.state).active);
    EXPECT_TRUE(hid_->is_active());
    {
        const std::scoped_lock lock(script_->mutex);
        EXPECT_FALSE(script_->closed);
    }
    // The session still carries reports: a self-test begin sees it run for another owner.
    EXPECT_TRUE(fails_with(cursor_link::raw_test_begin(*rig_.link, true), "mapping_run_active"));
    ASSERT_TRUE(rig_.link->services().raw_test.send_report(3, Bytes(11, 0)));
    EXPECT_TRUE(script_->wait_for_attempts(1));
}

TEST_F(RawTestOnHidSession, ThePhoneGoingOfflineStopsTheSessionWithoutEnd) {
    const auto begun = cursor_link::raw_test_begin(*rig_.link, false);
    ASSERT_TRUE(begun) << begun.error();
    rig_.clock.advance(7s);
    cursor_link::check_peer_liveness(*rig_.link, rig_.app);
    // The receive loop may have timed the phone out first; its offline event comes last.
    ASSERT_TRUE(vokta::testing::eventually(
        [&] { return rig_.last_link_event_is(R"({"phase":"offline","switchReason":"lanLost"})"); }));
    EXPECT_FALSE(cursor_link::raw_test_snapshot(*rig_.state).active);
    EXPECT_FALSE(hid_->is_active());
    EXPECT_TRUE(script_->wait_closed());
    EXPECT_EQ(requests_named("END"), 0U);
    EXPECT_TRUE(cal_lines_with("raw test END requested").empty());
}

}  // namespace
}  // namespace vokta::lib
