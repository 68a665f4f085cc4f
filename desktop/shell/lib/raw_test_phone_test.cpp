// The raw-coordinate test through the composition root's services, with the HID session on the
// accessory transport to the emulated phone over the real libusb.
#include <gtest/gtest.h>

#include "desktop/bridge/serial_link/serial_link.hpp"
#include "desktop/cursor_link/calibration_test_support.hpp"
#include "desktop/cursor_link/raw_test_run.hpp"
#include "desktop/cursor_link/sweep_run.hpp"
#include "desktop/shell/lib/raw_test_wiring.hpp"
#include "desktop/usb/hid_session/hid_session_state.hpp"
#include "pal/libusb_backend.hpp"
#include "platform/host.hpp"
#include "testing/emulated_phone/emulated_phone.hpp"
#include "testing/emulated_phone/phone_on_libusb.hpp"
#include "testing/eventually.hpp"

#include <mutex>
#include <span>

#include <nlohmann/json.hpp>

namespace vokta::lib {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using testing::emulated_phone::EmulatedPhone;

class RawTestOnPhone : public ::testing::Test {
protected:
    void SetUp() override {
        testing::emulated_phone::PhoneBehaviour behaviour;
        behaviour.serial = "RT" + std::to_string(platform::current_process_id());
        phone_ = EmulatedPhone::plug_in(behaviour);
        const auto accessory = testing::emulated_phone::activate_accessory(*backend_, *phone_, 5000ms);
        ASSERT_TRUE(accessory) << accessory.error();
        hid_session::HidSessionStartArgs args;
        args.device_selector = accessory->platform_id;
        args.devices = {hid::HidDeviceKind::Touch};
        args.owner = owner();
        ASSERT_TRUE(hid_->start_session(args));
    }

    void TearDown() override { hid_->stop_from_lifecycle(); }

    virtual std::optional<std::string> owner() const { return std::nullopt; }

    hid_session::SessionServices session_services() {
        hid_session::SessionServices s;
        s.usb_backend = backend_;
        s.emit_event = [](std::string_view, const json::Value&) -> std::optional<std::string> { return std::nullopt; };
        return s;
    }

    std::shared_ptr<vokta_pal::UsbBackend> backend_ = vokta_pal::libusb_backend();
    std::unique_ptr<EmulatedPhone> phone_;
    std::shared_ptr<hid_session::HidSessionState> hid_ = std::make_shared<hid_session::HidSessionState>(
        session_services());
    std::shared_ptr<serial_link::BridgeLinkRegistry> serial_links_ =
        std::make_shared<serial_link::BridgeLinkRegistry>();
    // When each report was handed to the HID session: the tap's hold is made on this side, and
    // the phone's arrival times also carry however late its reader thread ran.
    std::mutex sent_mutex_;
    std::vector<std::chrono::steady_clock::time_point> sent_at_;
    cursor_link::testing::LinkedPhone linked_{
        [this](const std::shared_ptr<cursor_link::CursorLinkState>& state) {
            cursor_link::RawTestServices services = raw_test_services(hid_, serial_links_, state);
            services.send_report =
                [this, send = std::move(services.send_report)](std::uint16_t id, std::span<const std::uint8_t> report) {
                    {
                        const std::lock_guard lock(sent_mutex_);
                        sent_at_.push_back(std::chrono::steady_clock::now());
                    }
                    return send(id, report);
                };
            return services;
        },
        [hid = hid_] { hid->stop_from_lifecycle(); }, &platform::system_monotonic_clock()};
};

TEST_F(RawTestOnPhone, ATapArrivesAtThePhoneAsDownThenUp) {
    const auto begun = cursor_link::raw_test_begin(*linked_.rig.link, false);
    ASSERT_TRUE(begun) << begun.error();
    const auto tap = cursor_link::raw_test_tap(*linked_.rig.link, 50, 50, cursor_link::kNoPointIndex);
    ASSERT_TRUE(tap) << tap.error();
    ASSERT_TRUE(phone_->wait_for_hid_events(hid_session::touch_report_kind, 2, 10s));
    const auto events = phone_->hid_events(hid_session::touch_report_kind);
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events[0].report, (Bytes{1, 0, 0, 64, 0, 0, 0, 64, 0, 0, 1}));
    EXPECT_EQ(events[1].report, (Bytes{0, 0, 0, 64, 0, 0, 0, 64, 0, 0, 0}));
    {
        const std::lock_guard lock(sent_mutex_);
        ASSERT_EQ(sent_at_.size(), 2U);
        EXPECT_GE(sent_at_[1] - sent_at_[0], 35ms) << "the up report follows the tap's hold";
    }

    ASSERT_TRUE(cursor_link::raw_test_end(*linked_.rig.link));
    EXPECT_FALSE(hid_->is_active());
    const auto devices = phone_->hid_devices();
    ASSERT_TRUE(devices.contains(hid_session::touch_report_kind));
    EXPECT_FALSE(devices.at(hid_session::touch_report_kind).registered);
    // The contact was already up: the session's stop lifts nothing more.
    EXPECT_EQ(phone_->hid_event_count(hid_session::touch_report_kind), 2U);
}

// The mapping self-test end to end in real time: taps through the HID session it owns, the phone
// app double's touch screen landing them and answering over UDP.
class SweepOnPhone : public RawTestOnPhone {
protected:
    std::optional<std::string> owner() const override { return std::string(cursor_link::kSelfTestOwner); }
};

TEST_F(SweepOnPhone, AnIdentitySweepLandsAndMatchesEveryPoint) {
    auto& app = *linked_.app;
    app.script_touch_screen({});
    phone_->on_hid_event(hid_session::touch_report_kind, app.touch_sink());
    app.send_screen_state();
    auto& state = linked_.rig.link->state();
    ASSERT_TRUE(vokta::testing::eventually([&] { return state.lock()->display.display_state_doc.has_value(); }));
    const auto begun = cursor_link::raw_test_begin(*linked_.rig.link, true);
    ASSERT_TRUE(begun) << begun.error();

    // The pause after each landed point paces a real phone's screen; the double lands every tap
    // before it answers, so the sweep goes straight on to the next point.
    auto ports = cursor_link::link_sweep_ports(linked_.rig.link, linked_.rig.app);
    ports.pause = [](const std::atomic<bool>& flag, std::chrono::milliseconds) { return flag.load(); };
    const auto started = cursor_link::start_sweep(linked_.rig.link, std::move(ports));
    ASSERT_TRUE(started) << started.error();
    const auto done = [&]() -> std::optional<std::string> {
        const std::scoped_lock lock(linked_.rig.app.mutex_);
        for (const auto& event : linked_.rig.app.emitted) {
            if (event.event == cursor_link::kSweepDoneEvent) return event.payload;
        }
        return std::nullopt;
    };
    ASSERT_TRUE(vokta::testing::eventually([&] { return done().has_value(); }, 120s, 20ms));
    state.threads.join_all();
    const json::Value report = json::parse(*done()).value();

    EXPECT_EQ(report["sweepId"], *started);
    EXPECT_EQ(report["verdict"]["session"], "identity") << report["reportText"].get<std::string>();
    for (const char* direction : {"portrait", "landscape", "reverseLandscape"}) {
        const json::Value& verdict = report["verdict"]["perDirection"][direction];
        EXPECT_EQ(verdict["verdict"], "identity") << direction;
        EXPECT_EQ(verdict["landed"], 29) << direction;
        EXPECT_EQ(verdict["matched"], 29) << direction;
    }
    EXPECT_EQ(app.touches().size(), 87U);
    const auto folder = *linked_.rig.files.files.app_data_dir / "ruzadi-raw-test-logs";
    const std::filesystem::path artifact = report["artifactPath"].get<std::string>();
    const std::filesystem::path log = report["logPath"].get<std::string>();
    EXPECT_EQ(artifact.parent_path(), folder);
    EXPECT_EQ(log.parent_path(), folder);
    EXPECT_TRUE(std::filesystem::exists(artifact));
    EXPECT_TRUE(std::filesystem::exists(log));
    EXPECT_EQ(report["priority"].size(), 2U);
    EXPECT_FALSE(hid_->is_active()) << "the sweep's end stops the HID session with the raw test";
    EXPECT_FALSE(state.raw_test.lock()->has_value());
}

}  // namespace
}  // namespace vokta::lib
