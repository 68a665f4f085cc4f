// The road's tap and direction-pad touches over the bridge: the engine plays the road profile on
// its own clock, its touch output goes through a HID session started on transport "serial", the
// session's worker and the bridge's serial transport, and the bridge firmware on a pseudo-terminal
// must decode every report the engine made, byte for byte and in order: single-contact reports
// for an Android phone, ten-contact frames for an iPhone.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/json/value.hpp"
#include "desktop/bridge/serial_link/link_ops.hpp"
#include "desktop/bridge/serial_link/testing/bridge_on_pty.hpp"
#include "desktop/runtime_engine/engine_bridge/hid_touch_output_sink.hpp"
#include "desktop/runtime_engine/engine/engine.hpp"
#include "desktop/usb/hid_session/engine_ports.hpp"
#include "desktop/usb/hid_session/hid_session_state.hpp"
#include "desktop/usb/hid_session/serial_opener.hpp"
#include "testing/bridge_firmware/bridge_firmware.hpp"
#include "testing/case_names.hpp"
#include "testing/eventually.hpp"
#include "testing/hid_reports/contact_tracker.hpp"
#include "testing/road/road_profile.hpp"

namespace vokta::testing::road {
namespace {

using namespace std::chrono_literals;
namespace engine_bridge = runtime_engine::engine_bridge;
namespace firmware_double = bridge_firmware;
using Bytes = std::vector<std::uint8_t>;
using hid_reports::ContactPath;
using hid_reports::ReportPoint;
using hid_reports::TouchFold;

constexpr auto delivery_wait = 10s;
constexpr std::uint16_t touch_kind = 3;
constexpr std::size_t single_contact_size = 11;
constexpr std::size_t ten_contact_size = 50;
// The landscape quarter-turn the engine starts in, under which on_phone() holds.
constexpr std::uint8_t landscape = 2;
constexpr std::uint64_t engine_seed = 0x5eed;

// Every touch report the engine hands on, kept, then passed to the session's sink.
class KeepingSink final : public engine_bridge::TouchOutputSink {
public:
    explicit KeepingSink(std::shared_ptr<engine_bridge::TouchOutputSink> next) : next_(std::move(next)) {}

    void submit_touch(std::span<const std::uint8_t> report) override {
        keep(report);
        next_->submit_touch(report);
    }
    void on_ios_failure(std::optional<std::uint64_t> generation) override {
        failed_ = true;
        next_->on_ios_failure(generation);
    }
    void ios_output_summary(const json::Value& fields) override { next_->ios_output_summary(fields); }
    std::expected<std::uint64_t, std::string> session_probe() override { return next_->session_probe(); }
    engine_bridge::IosSubmitOutcome submit_ios(std::span<const std::uint8_t> report,
                                               const engine_bridge::IosSubmission& submission) override {
        keep(report);
        return next_->submit_ios(report, submission);
    }

    [[nodiscard]] std::vector<Bytes> reports() const {
        const std::scoped_lock lock(mutex_);
        return reports_;
    }
    [[nodiscard]] bool ios_failed() const { return failed_; }

private:
    void keep(std::span<const std::uint8_t> report) {
        const std::scoped_lock lock(mutex_);
        reports_.emplace_back(report.begin(), report.end());
    }

    std::shared_ptr<engine_bridge::TouchOutputSink> next_;
    mutable std::mutex mutex_;
    std::vector<Bytes> reports_;
    bool failed_ = false;
};

std::string describe(const ContactPath& path) {
    std::string out = "contact " + std::to_string(path.contact) + (path.lifted ? " lifted:" : " down:");
    for (const ReportPoint& p : path.points) out += " (" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    return out;
}

// The road profile as the web app hands it to the engine: the document under "config" and its
// profile-wide settings beside it.
runtime_engine::profile::EngineLoadPayload road_payload(bool ios_target) {
    auto parsed = json::parse(road_profile_json());
    EXPECT_TRUE(parsed) << parsed.error().to_string();
    json::Value document = parsed ? *parsed : json::Value::object();
    json::Value settings = document["globalSettings"];
    if (ios_target) settings["targetPlatform"] = "ios";
    const json::Value raw{{"config", document}, {"globalSettings", settings}};
    auto payload = runtime_engine::profile::EngineLoadPayload::from_value(raw);
    EXPECT_TRUE(payload) << payload.error().message;
    return payload ? *payload : runtime_engine::profile::EngineLoadPayload{};
}

struct PlatformCase {
    std::string name;
    firmware_double::Profile bridge_profile;
    std::size_t report_size;
    friend void PrintTo(const PlatformCase& c, std::ostream* out) { *out << c.name; }
};

class BridgeRoad : public ::testing::TestWithParam<PlatformCase> {
protected:
    void SetUp() override {
        const PlatformCase& platform = GetParam();
        firmware_double::FirmwareBehaviour behaviour;
        behaviour.identity.profile = platform.bridge_profile;
        firmware_ = std::make_unique<firmware_double::BridgeFirmware>(std::move(behaviour));
        links_ = serial_link::testing::registry_for(*firmware_);
        const auto link = serial_link::testing::answered_link(*links_, *firmware_);
        ASSERT_TRUE(link) << link.error();

        hid_session::SessionServices services;
        services.open_serial = hid_session::serial_opener(links_);
        session_ = std::make_shared<hid_session::HidSessionState>(std::move(services));
        hid_session::HidSessionStartArgs args;
        args.device_selector = firmware_->port_path();
        args.devices = {vokta::hid::HidDeviceKind::Keyboard, vokta::hid::HidDeviceKind::Mouse,
                        vokta::hid::HidDeviceKind::Touch};
        args.transport = hid_session::TransportChoice{hid_session::TransportKind::serial, firmware_->port_path()};
        const auto started = session_->start_session(args);
        ASSERT_TRUE(started) << started.error();

        sink_ = std::make_shared<KeepingSink>(std::make_shared<engine_bridge::HidTouchOutputSink>(
            std::make_shared<hid_session::SessionTouchPort>(session_), nullptr, [](bool) {}));
        rt_ = runtime_engine::rt::Rt::create([this] { return now_ms_; }, engine_seed);
        engine_ = runtime_engine::engine::Engine::create(rt_, sink_);
        engine_->fingers()->try_borrow()->set_orientation(landscape);
        engine_->load(road_payload(platform.bridge_profile == firmware_double::Profile::Ios));
    }

    void TearDown() override {
        if (session_) session_->stop_command();
    }

    // Moves the engine's clock on, fires its timers, and waits until the bridge has every report
    // made so far: one report on its way at a time, so the worker never has two moves to fold.
    [[nodiscard]] ::testing::AssertionResult advance(double ms) {
        now_ms_ += ms;
        rt_->run_due();
        return delivered();
    }
    [[nodiscard]] ::testing::AssertionResult delivered() const {
        const std::size_t made = sink_->reports().size();
        if (eventually([&] { return firmware_->hid_reports().size() >= made; }, delivery_wait)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "the bridge has " << firmware_->hid_reports().size() << " of " << made << " reports";
    }
    [[nodiscard]] ::testing::AssertionResult press(const char* key) {
        engine_->press_key(key, false);
        return advance(0);
    }
    [[nodiscard]] ::testing::AssertionResult release(const char* key) {
        engine_->forget_held(key, false);
        engine_->dispatch_key(key, false);
        return advance(0);
    }

    [[nodiscard]] TouchFold fold() const {
        TouchFold touches;
        for (const Bytes& report : sink_->reports()) touches.feed(report);
        return touches;
    }

    std::unique_ptr<firmware_double::BridgeFirmware> firmware_;
    std::shared_ptr<serial_link::BridgeLinkRegistry> links_;
    std::shared_ptr<hid_session::HidSessionState> session_;
    std::shared_ptr<KeepingSink> sink_;
    double now_ms_ = 1000;
    std::shared_ptr<runtime_engine::rt::Rt> rt_;
    std::shared_ptr<runtime_engine::engine::Engine> engine_;
};

TEST_P(BridgeRoad, TapAndPadTouchesReachTheBridgeByteForByte) {
    // The tap key: down while held, up on release.
    ASSERT_TRUE(press("KEYCODE_J"));
    ASSERT_TRUE(advance(50));
    ASSERT_TRUE(release("KEYCODE_J"));

    // The pad key held until its contact has reached the top of the pad, then released.
    const ReportPoint target = on_phone({kPadCentre.x, kPadCentre.y - kPadRadius * 1080.0 / 1920.0});
    ASSERT_TRUE(press("KEYCODE_W"));
    const auto pad_arrived = [&] {
        const TouchFold touches = fold();
        const auto& paths = touches.tracker().paths();
        return paths.size() == 2 && paths[1].points.back().x <= target.x + 1;
    };
    for (int step = 0; step < 400 && !pad_arrived(); ++step) ASSERT_TRUE(advance(5));
    ASSERT_TRUE(pad_arrived()) << "the pad never reached its target";
    ASSERT_TRUE(release("KEYCODE_W"));
    ASSERT_TRUE(advance(100));
    ASSERT_FALSE(sink_->ios_failed());

    const std::vector<Bytes> made = sink_->reports();
    const auto received = firmware_->hid_reports();
    ASSERT_EQ(received.size(), made.size());
    for (std::size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE("report " + std::to_string(i));
        EXPECT_EQ(received[i].kind, touch_kind);
        EXPECT_EQ(received[i].report.size(), GetParam().report_size);
        EXPECT_EQ(received[i].report, made[i]);
    }

    // What the phone's touch screen showed: the tap where the profile puts it, the pad from its
    // centre straight up, both lifted.
    const TouchFold touches = fold();
    const auto& paths = touches.tracker().paths();
    ASSERT_EQ(paths.size(), 2U);
    EXPECT_EQ(paths[0].points, std::vector<ReportPoint>{on_phone(kTapAt)}) << describe(paths[0]);
    EXPECT_TRUE(paths[0].lifted);
    const ContactPath& pad = paths[1];
    EXPECT_EQ(pad.points.front(), on_phone(kPadCentre)) << describe(pad);
    EXPECT_GT(pad.points.size(), 2U) << describe(pad);
    for (std::size_t i = 1; i < pad.points.size(); ++i) {
        EXPECT_LE(pad.points[i].x, pad.points[i - 1].x) << "step " << i << ": " << describe(pad);
    }
    EXPECT_TRUE(pad.lifted);
    EXPECT_TRUE(touches.tracker().down().empty());

    // Stopping adds only the iPhone's all-lifted frame, which the engine's last frame already was.
    session_->stop_command();
    // The bridge answers a ping only after everything written before it.
    ASSERT_TRUE(serial_link::ping(*serial_link::current_link(*links_), delivery_wait));
    const auto after_stop = firmware_->hid_reports();
    if (GetParam().report_size == ten_contact_size) {
        ASSERT_EQ(after_stop.size(), made.size() + 1);
        EXPECT_EQ(after_stop.back().report, made.back());
    } else {
        EXPECT_EQ(after_stop.size(), made.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Phones, BridgeRoad,
                         ::testing::Values(PlatformCase{"android", firmware_double::Profile::Android,
                                                        single_contact_size},
                                           PlatformCase{"ios", firmware_double::Profile::Ios, ten_contact_size}),
                         case_names::by_name);

}  // namespace
}  // namespace vokta::testing::road
