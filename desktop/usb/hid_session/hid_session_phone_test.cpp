// A HID session over the real libusb against the emulated phone.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "desktop/diagnostics/diag_session/session_recorder.hpp"
#include "desktop/usb/hid_session/hid_session_state.hpp"
#include "platform/atomic_file.hpp"
#include "hid/hid_device.hpp"
#include "pal/accessory.hpp"
#include "pal/libusb_backend.hpp"
#include "testing/emulated_phone/emulated_phone.hpp"
#include "testing/emulated_phone/phone_on_libusb.hpp"
#include "testing/eventually.hpp"
#include "testing/hid_reports/hid_reports.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::hid_session {
namespace {

using namespace std::chrono_literals;
using testing::emulated_phone::EmulatedPhone;
using testing::emulated_phone::PhoneBehaviour;
using vokta::testing::eventually;
using Bytes = std::vector<std::uint8_t>;
using vokta::hid::HidDeviceKind;
namespace hid_reports = vokta::testing::hid_reports;

std::string unique_serial() {
    static int counter = 0;
    return "HS" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

Bytes touch(bool down, std::uint8_t contact, std::uint8_t x, std::uint8_t count) {
    return {static_cast<std::uint8_t>(down), contact, x, 0, 0, 0, 9, 0, 0, 0, count};
}

class SessionPhoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        PhoneBehaviour behaviour;
        behaviour.serial = unique_serial();
        phone_ = EmulatedPhone::plug_in(behaviour);
        const auto accessory = testing::emulated_phone::activate_accessory(*backend_, *phone_, 5000ms);
        ASSERT_TRUE(accessory) << accessory.error();
        platform_id_ = accessory->platform_id;

        state_ = std::make_shared<HidSessionState>(services());
    }

    SessionServices services() {
        SessionServices services;
        services.usb_backend = backend_;
        services.session_active = active_;
        services.emit_event = [this](std::string_view name, const json::Value& payload) -> std::optional<std::string> {
            const std::scoped_lock lock(mutex_);
            events_.emplace_back(std::string(name), payload);
            return std::nullopt;
        };
        return services;
    }

    HidSessionStartArgs args() const {
        HidSessionStartArgs a;
        a.device_selector = platform_id_;
        a.devices = {HidDeviceKind::Keyboard, HidDeviceKind::Mouse, HidDeviceKind::Touch};
        return a;
    }

    std::vector<Bytes> events_of(std::uint16_t id) const {
        const auto devices = phone_->hid_devices();
        const auto found = devices.find(id);
        return found == devices.end() ? std::vector<Bytes>{} : found->second.events;
    }

    std::shared_ptr<vokta_pal::UsbBackend> backend_ = vokta_pal::libusb_backend();
    std::unique_ptr<EmulatedPhone> phone_;
    std::string platform_id_;
    std::shared_ptr<std::atomic<bool>> active_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<HidSessionState> state_;
    std::mutex mutex_;
    std::vector<std::pair<std::string, json::Value>> events_;
};

TEST_F(SessionPhoneTest, RegistersSendsInOrderPacesMovesAndLiftsEverythingOnStop) {
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(state_->start_session(args()));
    // Three registrations, each followed by its 100 ms pause.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
    const auto registered = phone_->hid_devices();
    ASSERT_EQ(registered.size(), 3U);
    EXPECT_EQ(registered.at(1).descriptor_length, 63);
    EXPECT_EQ(registered.at(2).descriptor_length, 67);
    EXPECT_EQ(registered.at(3).descriptor_length, 80);
    EXPECT_EQ(registered.at(3).descriptor,
              Bytes(vokta::hid::kTouchReportDescriptor.begin(), vokta::hid::kTouchReportDescriptor.end()));
    for (const auto& [id, device] : registered) EXPECT_TRUE(device.registered) << id;

    const Bytes key_a{0, 0, 4, 0, 0, 0, 0, 0};
    ASSERT_TRUE(state_->send_direct(keyboard_report_kind, key_a));
    ASSERT_TRUE(state_->send_direct(keyboard_report_kind, Bytes(8, 0)));
    ASSERT_TRUE(state_->send_mouse_motion(0, 200, -3, 0, 0));
    ASSERT_TRUE(state_->send_direct(touch_report_kind, touch(true, 0, 1, 1)));
    // A burst of moves far faster than the 2 ms pace: the phone sees fewer, the last one exact.
    // Moves the worker is too busy for are dropped at the producer; the last one queued arrives.
    std::uint8_t last_queued = 1;
    for (std::uint8_t x = 2; x <= 101; ++x) {
        const auto outcome = state_->send_direct(touch_report_kind, touch(true, 0, x, 1));
        ASSERT_TRUE(outcome);
        if (std::holds_alternative<Queued>(*outcome)) last_queued = x;
    }
    ASSERT_TRUE(state_->send_direct(touch_report_kind, touch(true, 1, 50, 2)));  // a second contact stays down

    ASSERT_TRUE(eventually(
        [&] {
            const auto touches = events_of(3);
            return !touches.empty() && touches.back() == touch(true, 1, 50, 2);
        },
        10s, 5ms));
    const auto keys = events_of(1);
    ASSERT_EQ(keys.size(), 2U);
    EXPECT_EQ(hid_reports::decode_keyboard(keys[0]), (hid_reports::KeyboardState{0, {4}}));
    EXPECT_TRUE(hid_reports::decode_keyboard(keys[1])->released());
    // 200 across is split into 127 and 73; up 3 rides on the first report.
    std::vector<std::optional<hid_reports::MouseMotion>> motions;
    for (const Bytes& report : events_of(2)) motions.push_back(hid_reports::decode_mouse(report));
    EXPECT_EQ(motions, (std::vector<std::optional<hid_reports::MouseMotion>>{hid_reports::MouseMotion{0, 127, -3},
                                                                             hid_reports::MouseMotion{0, 73, 0}}));
    const auto touches = events_of(3);
    const auto decoded = hid_reports::decode_touches(touches);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->front(), (hid_reports::TouchPoint{true, 0, 1, 9, 1}));
    EXPECT_LT(touches.size(), 100U);
    EXPECT_EQ(touches[touches.size() - 2], touch(true, 0, last_queued, 1));
    for (std::size_t i = 1; i + 1 < decoded->size(); ++i) EXPECT_GT((*decoded)[i].x, (*decoded)[i - 1].x);

    state_->stop_command();
    EXPECT_FALSE(active_->load());
    const auto after = phone_->hid_devices();
    for (const auto& [id, device] : after) EXPECT_FALSE(device.registered) << id;
    const auto final_touches = events_of(3);
    ASSERT_GE(final_touches.size(), touches.size() + 2);
    EXPECT_EQ(final_touches[final_touches.size() - 2], touch(false, 0, last_queued, 1));
    EXPECT_EQ(final_touches.back(), touch(false, 1, 50, 0));
    EXPECT_EQ(events_of(1).size(), 2U);  // the keyboard was already released
}

TEST_F(SessionPhoneTest, APhoneThatVanishesEndsTheWorkerWithDeviceLost) {
    ASSERT_TRUE(state_->start_session(args()));
    phone_->vanish();
    ASSERT_TRUE(eventually(
        [&] {
            auto list = backend_->enumerate();
            if (!list) return false;
            for (const auto& d : *list) {
                if (d.platform_id == platform_id_) return false;
            }
            return true;
        },
        10s, 5ms));
    ASSERT_TRUE(state_->send_direct(keyboard_report_kind, Bytes(8, 0)));
    ASSERT_TRUE(eventually(
        [&] {
            const std::scoped_lock lock(mutex_);
            return !events_.empty();
        },
        10s, 5ms));
    {
        const std::scoped_lock lock(mutex_);
        EXPECT_EQ(events_[0].first, "vokta://hid-session");
        EXPECT_EQ(events_[0].second["code"], "runtime_device_lost");
    }
    EXPECT_FALSE(active_->load());
    EXPECT_TRUE(state_->is_active());
    state_->stop_command();
    EXPECT_FALSE(state_->is_active());
}

// The session recorder follows a session on the accessory transport: its run names the transport
// without a port, samples while the session runs and is summed up when it stops.
TEST_F(SessionPhoneTest, ARecordedRunOverTheAccessoryHasHeadSamplesAndSummary) {
    const vokta::testing::ScratchFolder scratch;
    diag_session::RecorderServices recording;
    recording.app_data = scratch.path();
    recording.app_version = "1.2.3";
    // Three samples at once, then the regular wait until the stop.
    auto samples_left = std::make_shared<std::atomic<int>>(3);
    recording.wait = [samples_left](diag_session::DiagStopSignal& signal, std::chrono::nanoseconds period) {
        if (samples_left->fetch_sub(1) > 0) return signal.stopped();
        return signal.wait_for(period * 3600);
    };
    const auto recorder = std::make_shared<diag_session::DiagSessionRecorder>(std::move(recording));
    auto services_with_recorder = services();
    services_with_recorder.diag_start = [recorder](std::string_view transport, const std::optional<std::string>& port) {
        recorder->start(transport, port);
    };
    services_with_recorder.diag_stop = [recorder] { recorder->stop(); };
    state_ = std::make_shared<HidSessionState>(std::move(services_with_recorder));

    ASSERT_TRUE(state_->start_session(args()));
    ASSERT_TRUE(state_->send_direct(keyboard_report_kind, Bytes{0, 0, 4, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(eventually([&] {
        const auto replay = recorder->replay();
        return replay && replay->samples.size() == 3;
    }));
    state_->stop_command();

    const auto replay = recorder->replay();
    ASSERT_TRUE(replay && replay->summary && replay->path);
    EXPECT_EQ(replay->head.hid_transport, "aoa");
    EXPECT_EQ(replay->head.port, std::nullopt);
    const auto text = platform::read_file(*replay->path);
    ASSERT_TRUE(text);
    std::vector<json::Value> lines;
    for (std::size_t begin = 0, end; (end = text->find('\n', begin)) != std::string::npos; begin = end + 1) {
        lines.push_back(json::Value::parse(text->substr(begin, end - begin)));
    }
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0]["type"], "run_head");
    EXPECT_EQ(lines[0]["head"]["hidTransport"], "aoa");
    EXPECT_TRUE(lines[0]["head"]["port"].is_null());
    for (std::size_t i = 1; i <= 3; ++i) EXPECT_EQ(lines[i]["type"], "sample") << i;
    EXPECT_EQ(lines[4]["type"], "run_summary");
    EXPECT_EQ(lines[4]["summary"]["samples"], 3);
}

}  // namespace
}  // namespace vokta::hid_session
