#include "desktop/usb/hid_session/hid_session_state.hpp"

#include <cerrno>

#include <gtest/gtest.h>

#include "common/json/decode.hpp"
#include "common/log/testing.hpp"
#include "desktop/usb/hid_session/session_test_support.hpp"
#include "platform/error.hpp"
#include "platform/fault_injection.hpp"
#include "testing/eventually.hpp"

namespace vokta::hid_session::testing {
namespace {

using namespace std::chrono_literals;
using vokta::hid::HidDeviceKind;
using Bytes = std::vector<std::uint8_t>;

Bytes touch(std::uint8_t contact, bool down) {
    return {static_cast<std::uint8_t>(down), contact, 0, 0, 0, 0, 0, 0, 0, 0, 1};
}

Bytes frame(std::initializer_list<std::uint8_t> down_slots) {
    Bytes f(50, 0);
    for (std::uint8_t slot = 0; slot < 10; ++slot) f[slot * 5] = static_cast<std::uint8_t>(slot << 4);
    for (const std::uint8_t slot : down_slots) f[slot * 5] |= 1;
    return f;
}

class FakeStream final : public ReportStream {
public:
    explicit FakeStream(StreamContext context) : context_(std::move(context)) {}
    const HidStreamEndpoint& endpoint() const override { return endpoint_; }
    void stop() override { stopped = true; }
    bool join() override { return false; }
    bool stopped = false;

private:
    StreamContext context_;
    HidStreamEndpoint endpoint_{"ws://127.0.0.1:5000/hid", "t0ken"};
};

class FakeIosLink final : public IosLink {
public:
    BridgePeerView peer() const override {
        const std::scoped_lock lock(mutex);
        return view;
    }
    mutable std::mutex mutex;
    BridgePeerView view{true, true, true, 7};
};

// A state whose serial transport is the scripted fake on an iOS bridge at generation 7.
class IosSessionTest : public SessionTest {
protected:
    std::shared_ptr<FakeIosLink> use_ios_bridge() {
        auto link = std::make_shared<FakeIosLink>();
        auto s = services();
        s.open_serial = [this, link](const std::string&,
                                     const DeviceKinds&) -> std::expected<OpenedTransport, std::string> {
            return OpenedTransport{std::make_unique<FakeTransport>(script_), link, 7};
        };
        state_ = std::make_shared<HidSessionState>(std::move(s));
        return link;
    }
    static HidSessionStartArgs ios_args() {
        auto a = args({HidDeviceKind::Touch});
        a.transport = TransportChoice{TransportKind::serial, "COM5"};
        return a;
    }
};

TEST_F(SessionTest, StartDeduplicatesKindsAndASecondStartIsRefused) {
    log::testing::CapturedLog log;
    auto args_with_repeats = args({HidDeviceKind::Touch, HidDeviceKind::Keyboard, HidDeviceKind::Touch});
    args_with_repeats.owner = "raw-touch";
    ASSERT_TRUE(state().start_session(args_with_repeats));
    ASSERT_EQ(opened_kinds_.size(), 1U);
    EXPECT_EQ(opened_kinds_[0], (DeviceKinds{HidDeviceKind::Touch, HidDeviceKind::Keyboard}));
    EXPECT_TRUE(active_->load());
    EXPECT_EQ(diag_starts_, 1);
    const auto registered = log.find("hid session registered");
    ASSERT_TRUE(registered);
    EXPECT_EQ(registered->field("devices"), "[\"touch\", \"keyboard\"]");
    EXPECT_EQ(registered->field("transport"), "Aoa");

    const auto second = state().start_session(args());
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "session_already_running");
    EXPECT_EQ(opened_kinds_.size(), 1U);

    EXPECT_TRUE(state().is_owned_by("raw-touch"));
    EXPECT_FALSE(state().is_owned_by("mapping-self-test"));
    const auto info = state().bridge_info();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->transport_kind, "aoa");
    EXPECT_EQ(info->serial_port, std::nullopt);
    state().stop_command();
    EXPECT_FALSE(state().is_active());
    EXPECT_FALSE(active_->load());
}

TEST_F(SessionTest, RefusedStartsLeaveNothingBehindAndTakeNoSessionId) {
    struct Case {
        const char* name;
        HidSessionStartArgs args;
        std::string error;
    };
    auto no_devices = args({});
    auto unknown = args();
    unknown.device_selector = "phone-9";
    auto serial = args();
    serial.transport = TransportChoice{TransportKind::serial, "COM5"};
    const Case cases[] = {{"no devices", no_devices, "no_devices_requested"},
                          {"unknown device", unknown, "device_not_found"},
                          {"no serial link", serial, "serial_open_failed"}};

    ASSERT_TRUE(state().start_session(args()));
    const SessionId first = *state().session_id();
    state().stop_command();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = state().start_session(c.args);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
        EXPECT_FALSE(state().is_active());
    }
    EXPECT_EQ(opened_kinds_.size(), 1U);
    ASSERT_TRUE(state().start_session(args()));
    EXPECT_EQ(*state().session_id(), first + 1);
    state().stop_command();
}

TEST_F(SessionTest, AStreamThatCannotBindStopsTheWorkerAndLeavesNoState) {
    auto s = services();
    s.open_stream = [](StreamContext) -> std::expected<std::unique_ptr<ReportStream>, std::string> {
        return std::unexpected(std::string("hid_stream_bind_failed: address in use"));
    };
    state_ = std::make_shared<HidSessionState>(std::move(s));
    const auto result = state().start_session(args());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "hid_stream_bind_failed: address in use");
    EXPECT_FALSE(state().is_active());
    EXPECT_FALSE(active_->load());
    EXPECT_TRUE(script_->closed);  // the worker ran its end before the answer
    EXPECT_EQ(diag_starts_, 0);
}

// A worker whose first wait fails ends before the start returns (the stream's open holds the
// start until the worker's failure event is out): the start still succeeds, but the flag stays
// false, as for any ended worker, and the stop joins the ended worker.
TEST_F(SessionTest, AWorkerThatEndsDuringTheStartLeavesTheFlagFalse) {
    log::testing::CapturedLog log;
    bool failed_first = false;
    auto s = services();
    s.open_stream =
        [this, &failed_first](StreamContext context) -> std::expected<std::unique_ptr<ReportStream>, std::string> {
        failed_first = wait_for_event();
        return std::make_unique<FakeStream>(std::move(context));
    };
    state_ = std::make_shared<HidSessionState>(std::move(s));
    const platform::ScopedFault broken(platform::FaultOp::Wait, EIO, 1);
    ASSERT_TRUE(state().start_session(args()));
    ASSERT_TRUE(failed_first) << "the worker's failure event did not arrive while the start was held";

    EXPECT_FALSE(active_->load()) << "the flag says a session runs whose worker has ended";
    EXPECT_TRUE(state().is_active());  // the record stays until a stop
    EXPECT_EQ(broken.hits(), 1);
    state().stop_command();
    EXPECT_FALSE(state().is_active());
    EXPECT_FALSE(active_->load());
    EXPECT_TRUE(script_->closed);
    const auto all = events();
    ASSERT_EQ(all.size(), 1U);
    EXPECT_EQ(all.front().first, "vokta://hid-session");
    EXPECT_EQ(all.front().second,
              (json::Value{{"code", "hid_send_failed"},
                           {"message", "hid worker wait failed: WAIT_FAILED: " + platform::os_error(EIO).text}}));
    EXPECT_TRUE(log.find("hid session worker exited"));
    EXPECT_EQ(session_changes_, 2);  // the worker's end and the stop, once it joined the worker
}

TEST_F(SessionTest, StopStopsTheStreamAndAnswersTheEndpoint) {
    FakeStream* stream = nullptr;
    auto s = services();
    s.open_stream = [&stream](StreamContext context) -> std::expected<std::unique_ptr<ReportStream>, std::string> {
        auto made = std::make_unique<FakeStream>(std::move(context));
        stream = made.get();
        return made;
    };
    state_ = std::make_shared<HidSessionState>(std::move(s));
    const auto result = state().start_session(args());
    ASSERT_TRUE(result);
    EXPECT_EQ(json::encode(*result),
              (json::Value{{"stream", {{"url", "ws://127.0.0.1:5000/hid"}, {"token", "t0ken"}}}}));
    EXPECT_TRUE(state().stop_from_lifecycle());
    EXPECT_FALSE(state().stop_from_lifecycle());
    EXPECT_EQ(diag_stops_, 1);
}

TEST_F(SessionTest, StopWithoutSessionStillClearsTheFlagAndTheRecording) {
    active_->store(true);
    ::testing::internal::CaptureStderr();
    state().stop_command();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[DEZov] stop_session called (had_session=false)\n");
    EXPECT_FALSE(active_->load());
    EXPECT_EQ(diag_stops_, 1);
    log::testing::CapturedLog log;
    EXPECT_FALSE(state().stop_from_lifecycle());
    EXPECT_TRUE(log.events().empty());
    EXPECT_EQ(diag_stops_, 1);
}

TEST(MoveClassTest, TouchReportsAreClassifiedAgainstTheContactsDown) {
    struct Step {
        std::uint16_t kind;
        Bytes report;
        MoveClass expected;
        std::uint16_t mask_after;
    };
    const Step steps[] = {
        {touch_report_kind, touch(3, true), MoveClass::down, 0x008},
        {touch_report_kind, touch(3, true), MoveClass::move, 0x008},
        {touch_report_kind, touch(3, false), MoveClass::up, 0x000},
        {touch_report_kind, touch(12, true), MoveClass::other, 0x000},
        {touch_report_kind, frame({0}), MoveClass::down, 0x001},
        {touch_report_kind, frame({0, 1}), MoveClass::down, 0x003},
        {touch_report_kind, frame({0, 1}), MoveClass::move, 0x003},
        {touch_report_kind, frame({1}), MoveClass::up, 0x002},
        {touch_report_kind, Bytes(7, 1), MoveClass::other, 0x002},
        {keyboard_report_kind, touch(1, false), MoveClass::other, 0x002},
    };
    std::uint16_t mask = 0;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(classify_touch(steps[i].kind, steps[i].report, mask), steps[i].expected);
        EXPECT_EQ(mask, steps[i].mask_after);
    }
}

TEST_F(IosSessionTest, IosBackpressureSparesTheAllLiftedFrame) {
    const auto link = use_ios_bridge();
    SendLatch latch;
    script_->on_send = [&latch](const SentReport&) {
        latch.pass();
        return std::expected<void, hid_transport::HidSendError>{};
    };
    ASSERT_TRUE(state().start_session(ios_args()));
    const SessionId id = *state().ios_submit_handle();
    ASSERT_TRUE(state().send_ios(id, frame({})));
    ASSERT_TRUE(script_->wait_for_attempts(1));
    ASSERT_TRUE(state().send_ios(id, frame({4})));
    for (int i = 0; i < 15; ++i) ASSERT_TRUE(state().send_direct(keyboard_report_kind, Bytes(8, 0)));
    EXPECT_TRUE(std::holds_alternative<Dropped>(*state().send_ios(id, frame({4}))));
    ASSERT_TRUE(std::holds_alternative<Queued>(*state().send_ios(id, frame({}))));
    EXPECT_TRUE(std::holds_alternative<Queued>(*state().send_ios(id, frame({}))));
    latch.open();
    state().stop_command();
}

TEST_F(SessionTest, BackpressureDropsOnlyTouchMovesAtDepthSixteen) {
    SendLatch latch;
    script_->on_send = [&latch](const SentReport&) {
        latch.pass();
        return std::expected<void, hid_transport::HidSendError>{};
    };
    ASSERT_TRUE(state().start_session(args()));
    ASSERT_TRUE(state().send_direct(keyboard_report_kind, Bytes(8, 0)));
    ASSERT_TRUE(script_->wait_for_attempts(1));
    ASSERT_TRUE(state().send_direct(touch_report_kind, touch(0, true)));
    for (int i = 0; i < 15; ++i) ASSERT_TRUE(state().send_direct(keyboard_report_kind, Bytes(8, 0)));
    const auto counters = state().queue_counters();
    ASSERT_EQ(counters->depth.load(), 16U);

    const auto dropped = state().send_direct(touch_report_kind, touch(0, true));
    ASSERT_TRUE(dropped);
    EXPECT_EQ(std::get<Dropped>(*dropped).reason, "move_backpressure");
    EXPECT_EQ(counters->dropped_moves.load(), 1U);
    EXPECT_EQ(counters->depth_sum_at_drops.load(), 16U);
    EXPECT_TRUE(std::holds_alternative<Queued>(*state().send_direct(touch_report_kind, touch(1, true))));
    EXPECT_TRUE(std::holds_alternative<Queued>(*state().send_direct(keyboard_report_kind, Bytes(8, 0))));
    EXPECT_TRUE(state().send_mouse_motion(0, 1, 1, 0, 0));
    EXPECT_EQ(counters->depth.load(), 19U);
    EXPECT_EQ(counters->peak_depth.load(), 19U);
    latch.open();
    state().stop_command();
}

TEST_F(SessionTest, SendsAfterTheWorkerFailedAnswerNotRunningAndKeepTheDepth) {
    script_->on_send = [](const SentReport&) {
        return std::expected<void, hid_transport::HidSendError>(
            std::unexpect, hid_transport::HidSendError{hid_transport::SendClass::device_lost, "gone"});
    };
    ASSERT_TRUE(state().start_session(args()));
    ASSERT_TRUE(state().send_direct(keyboard_report_kind, Bytes(8, 0)));
    ASSERT_TRUE(wait_for_event());
    ASSERT_TRUE(script_->wait_closed());
    const auto counters = state().queue_counters();
    // The worker's inbox closes a moment after its transport.
    std::string refused;
    ASSERT_TRUE(vokta::testing::eventually([&] {
        const auto late = state().send_direct(keyboard_report_kind, Bytes(8, 0));
        refused = late ? "" : late.error();
        return !late;
    }));
    EXPECT_EQ(refused, "session_not_running");
    const std::uint64_t depth = counters->depth.load();
    EXPECT_FALSE(state().send_direct(keyboard_report_kind, Bytes(8, 0)));
    EXPECT_EQ(counters->depth.load(), depth);
    EXPECT_TRUE(state().is_active());
    state().stop_command();
}


TEST_F(IosSessionTest, IosSessionChecksReadinessAndWritesTheLiftedFrameOnce) {
    const auto link = use_ios_bridge();
    ASSERT_TRUE(state().start_session(ios_args()));
    ASSERT_TRUE(script_->bound_flag);
    EXPECT_EQ(state().bridge_info()->serial_port, "COM5");

    const SessionId id = *state().ios_submit_handle();
    EXPECT_EQ(state().send_ios(id + 1, frame({2})).error(), "ios_session_changed");
    EXPECT_EQ(state().send_ios(id, Bytes(49, 0)).error(), "ios_report_invalid");
    Bytes held = frame({2});
    held[12] = 0x55;
    ASSERT_TRUE(state().send_ios(id, held));
    {
        const std::scoped_lock lock(link->mutex);
        link->view.session_generation = 8;
    }
    EXPECT_EQ(state().ios_submit_handle().error(), "ios_session_not_ready");
    {
        const std::scoped_lock lock(link->mutex);
        link->view.session_generation = 7;
    }
    state().send_ios_cleanup(id + 1);  // not this session: nothing happens
    EXPECT_TRUE(state().ios_submit_handle());
    ASSERT_TRUE(script_->wait_for_attempts(1));
    state().stop_command();

    const auto sent = script_->delivered();
    ASSERT_EQ(sent.size(), 2U);
    Bytes lifted = held;
    lifted[10] = 0x20;
    EXPECT_EQ(sent[1].bytes, lifted);
    EXPECT_FALSE(sent[1].context);
    EXPECT_TRUE(script_->bound_flag->load());
}

TEST_F(IosSessionTest, IosCleanupClosesTheSessionAndReportsIt) {
    const auto link = use_ios_bridge();
    ASSERT_TRUE(state().start_session(ios_args()));
    state().send_ios_cleanup(std::nullopt);
    EXPECT_EQ(state().ios_submit_handle().error(), "ios_session_not_ready");
    ASSERT_TRUE(script_->wait_closed());
    EXPECT_EQ(script_->delivered().size(), 1U);
    EXPECT_EQ(events().at(0).second["message"], "iOS submission failed; session stopped");
    EXPECT_FALSE(active_->load());
    EXPECT_TRUE(state().is_active());
    state().stop_command();
    EXPECT_EQ(script_->delivered().size(), 1U);
}

TEST_F(SessionTest, EveryPathAnswersNotRunningWithoutASession) {
    EXPECT_EQ(state().send_direct(keyboard_report_kind, Bytes(8, 0)).error(), "session_not_running");
    EXPECT_EQ(state().send_mouse_motion(0, 1, 0, 0, 0).error(), "session_not_running");
    EXPECT_EQ(state().send_mouse_reset(Bytes(5, 0)).error(), "session_not_running");
    EXPECT_EQ(state().ios_submit_handle().error(), "session_not_running");
    EXPECT_EQ(state().send_ios(1, frame({})).error(), "session_not_running");
    state().send_ios_cleanup(std::nullopt);
    EXPECT_TRUE(events().empty());
    EXPECT_FALSE(state().bridge_info());
}

}  // namespace
}  // namespace vokta::hid_session::testing
