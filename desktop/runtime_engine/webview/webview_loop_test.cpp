#include "desktop/runtime_engine/webview/webview_loop.hpp"

#include <chrono>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop/runtime_engine/engine/testing/profile_builders.hpp"
#include "desktop/runtime_engine/router/testing/router_fixture.hpp"
#include "testing/case_names.hpp"

namespace vokta::runtime_engine::webview {
namespace {

using namespace std::chrono_literals;
using engine::testing::scene;
using engine::testing::tap;
using router::testing::RecordingPointerSender;
using router::testing::RecordingTraceWriter;

constexpr std::string_view tap_key = "KEYCODE_Q";

// A touch report as the phone would read it: tip and contact id.
struct Touch {
    bool tip = false;
    std::uint8_t id = 0;
    friend bool operator==(const Touch&, const Touch&) = default;
};

class RecordingTouchSession final : public engine_bridge::TouchSession {
public:
    std::expected<engine_bridge::HidSendReceipt, std::string> send_report(std::uint16_t,
                                                                          std::vector<std::uint8_t> report) override {
        touches.push_back(Touch{report.at(0) != 0, report.at(1)});
        return engine_bridge::HidSendReceipt{touches.size(), {}};
    }
    std::expected<std::uint64_t, std::string> ios_submit_handle() override {
        return std::unexpected(std::string("session_not_running"));
    }
    engine_bridge::IosSubmitOutcome send_ios(std::vector<std::uint8_t>, std::uint64_t) override {
        return std::unexpected(std::string("session_not_running"));
    }
    void send_ios_cleanup(std::optional<std::uint64_t>) override {}

    std::vector<Touch> touches;
};

class LoopApp final : public router::EngineApp {
public:
    std::expected<void, std::string> emit(std::string_view, std::string_view, const json::Value&) override {
        return {};
    }
    std::shared_ptr<engine_bridge::TouchSession> touch_session() override { return session; }
    std::shared_ptr<pointer_mirror::PointerReportSender> pointer_sender() override { return sender; }
    std::shared_ptr<router::IoTraceWriter> io_trace_writer() override { return writer; }

    std::shared_ptr<RecordingTouchSession> session = std::make_shared<RecordingTouchSession>();
    std::shared_ptr<RecordingPointerSender> sender = std::make_shared<RecordingPointerSender>();
    std::shared_ptr<RecordingTraceWriter> writer = std::make_shared<RecordingTraceWriter>();
};

class RecordingMotionTrace final : public MotionTraceSink {
public:
    void post_motion(MotionTraceRecord record) override { records.push_back(std::move(record)); }
    std::vector<MotionTraceRecord> records;
};

// Hands out its script one message per receive without letting time pass; once the script is
// used up, every receive waits out its time-out on the fake clock, until `stop_at_ms`.
class ScriptedInbox final : public WebViewInbox {
public:
    ScriptedInbox(context::testing::EngineClock& clock, std::vector<std::chrono::nanoseconds>& waits)
        : clock_(clock), waits_(waits) {}

    Received receive(std::chrono::nanoseconds wait) override {
        waits_.push_back(wait);
        if (fail_when_empty && script.empty()) {
            throw std::runtime_error("inbox failed");
        }
        if (!script.empty()) {
            WebViewEngineMessage next = std::move(script.front());
            script.pop_front();
            return Received{ReceiveStatus::message, std::move(next)};
        }
        if (clock_.ms() >= stop_at_ms) {
            return Received{ReceiveStatus::message, StopMessage{}};
        }
        clock_.monotonic.advance(wait);
        return Received{ReceiveStatus::timed_out, std::nullopt};
    }

    std::deque<WebViewEngineMessage> script;
    double stop_at_ms = 0;
    bool fail_when_empty = false;

private:
    context::testing::EngineClock& clock_;
    std::vector<std::chrono::nanoseconds>& waits_;
};

LoadMessage tap_profile() {
    const json::Value raw{
        {"config",
         json::Value{{"scenes", json::Value::array(
                                    {scene("s", "Main", json::Value::array({tap(std::string(tap_key), "Sync")}))})}}}};
    auto parsed = profile::EngineLoadPayload::from_value(raw);
    EXPECT_TRUE(parsed.has_value());
    return LoadMessage{
        std::make_shared<const profile::EngineLoadPayload>(parsed.value_or(profile::EngineLoadPayload{})), raw};
}

KeyMessage key(bool down, std::uint8_t source = source_keyboard) {
    return KeyMessage{source, down, std::string(tap_key)};
}

// The x and y of a 6-byte absolute pointer report, in HID units.
std::pair<int, int> pointer_xy(const std::vector<std::uint8_t>& report) {
    return {report.at(1) | (report.at(2) << 8), report.at(3) | (report.at(4) << 8)};
}

class WebViewLoopTest : public ::testing::Test {
protected:
    WebViewLoopContext context(std::unique_ptr<WebViewInbox> inbox) {
        WebViewLoopContext loop;
        loop.app = app;
        loop.inbox = std::move(inbox);
        loop.io_log_on = [this] { return io_log; };
        loop.accumulator = &accumulator;
        loop.motion_trace = motion_trace;
        loop.engine_options.timers = clock.rt;
        loop.engine_options.table = clock.table_options();
        loop.engine_options.clock = &clock.monotonic;
        loop.timer_lease = false;
        loop.on_pass = [this] { ++passes; };
        return loop;
    }

    // Runs the loop over `script`, then for `idle_ms` of fake time without messages.
    void run(std::vector<WebViewEngineMessage> script, double idle_ms = 0) {
        auto inbox = std::make_unique<ScriptedInbox>(clock, waits);
        for (WebViewEngineMessage& message : script) {
            inbox->script.push_back(std::move(message));
        }
        inbox->stop_at_ms = clock.ms() + idle_ms;
        webview_engine_loop(context(std::move(inbox)));
    }

    context::testing::EngineClock clock;
    std::shared_ptr<LoopApp> app = std::make_shared<LoopApp>();
    std::shared_ptr<RecordingMotionTrace> motion_trace = std::make_shared<RecordingMotionTrace>();
    MotionAccumulator accumulator{MotionAccumulatorOptions{&clock.monotonic, nullptr}};
    bool io_log = true;
    std::vector<std::chrono::nanoseconds> waits;
    int passes = 0;
};

TEST_F(WebViewLoopTest, IdleEngineWakesFourTimesASecond) {
    run({}, 1000);
    EXPECT_EQ(passes, 4);
    ASSERT_EQ(waits.size(), 5U);
    for (const std::chrono::nanoseconds wait : waits) {
        EXPECT_EQ(wait, 250ms);
    }
    EXPECT_TRUE(app->session->touches.empty());
}

struct DeadlineCase {
    std::string name;
    std::optional<double> timer_in_ms;
    std::optional<double> trail_due_in_ms;
    std::chrono::nanoseconds expected;
    std::size_t wait_index = 0;  // a trail deadline exists only after the first pass
    friend void PrintTo(const DeadlineCase& c, std::ostream* os) { *os << c.name; }
};

class WebViewLoopDeadlines : public WebViewLoopTest, public ::testing::WithParamInterface<DeadlineCase> {};

TEST_P(WebViewLoopDeadlines, WaitShrinksToTheEarliestDeadline) {
    const DeadlineCase& c = GetParam();
    if (c.timer_in_ms) {
        clock.rt->set_timeout(*c.timer_in_ms, [] {});
    }
    auto inbox = std::make_unique<ScriptedInbox>(clock, waits);
    inbox->script.push_back(SetOrientationMessage{0});
    inbox->script.push_back(StopMessage{});
    WebViewLoopContext loop = context(std::move(inbox));
    loop.publish_trails = [&c](router::TrailState&, bool&, router::Instant now,
                               double) -> std::optional<router::Instant> {
        if (!c.trail_due_in_ms) {
            return std::nullopt;
        }
        return now + std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::duration<double, std::milli>(*c.trail_due_in_ms));
    };
    webview_engine_loop(std::move(loop));
    ASSERT_EQ(waits.size(), 2U);
    EXPECT_NEAR(std::chrono::duration<double>(waits.at(c.wait_index)).count(),
                std::chrono::duration<double>(c.expected).count(), 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Cases, WebViewLoopDeadlines,
                         ::testing::Values(DeadlineCase{"timer_soon", 40.0, std::nullopt, 40ms},
                                           DeadlineCase{"timer_far", 2000.0, std::nullopt, 250ms},
                                           DeadlineCase{"trail_due", std::nullopt, 16.7, 16700us, 1},
                                           DeadlineCase{"trail_before_timer", 40.0, 16.7, 16700us, 1},
                                           DeadlineCase{"timer_overdue", -5.0, std::nullopt, 0ms}),
                         case_names::by_name);

TEST_F(WebViewLoopTest, SwitchingTrailsAsksForAnImmediatePublish) {
    auto inbox = std::make_unique<ScriptedInbox>(clock, waits);
    inbox->script.push_back(SetOrientationMessage{0});
    inbox->script.push_back(SetTrailsMessage{true});
    inbox->script.push_back(SetOrientationMessage{0});
    WebViewLoopContext loop = context(std::move(inbox));
    std::vector<std::pair<bool, bool>> seen;  // trails on, refresh pending
    loop.publish_trails = [&seen](router::TrailState& trails, bool& refresh, router::Instant,
                                  double) -> std::optional<router::Instant> {
        seen.emplace_back(trails.enabled, std::exchange(refresh, false));
        return std::nullopt;
    };
    webview_engine_loop(std::move(loop));
    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{false, false}, {true, true}, {true, false}}));
}

TEST_F(WebViewLoopTest, StopWithQueuedMessagesEndsWithoutThemAndLiftsEveryContact) {
    WebViewChannel channel = make_webview_channel();
    for (WebViewEngineMessage message : std::vector<WebViewEngineMessage>{
             tap_profile(), key(true), StopMessage{}, key(false), CursorTapMessage{TapKind::down, 10, 10}}) {
        ASSERT_TRUE(channel.sender.send(std::move(message)));
    }
    webview_engine_loop(context(std::move(channel.receiver)));

    EXPECT_EQ(app->session->touches, (std::vector<Touch>{{true, 0}, {false, 0}}))
        << "the contact of the held key is lifted by the shut-down, the tap never lands";
    EXPECT_EQ(app->writer->find("route", tap_key).size(), 1U);
    EXPECT_FALSE(channel.sender.send(ReleaseAllMessage{})) << "the queue went with the thread";
    ASSERT_FALSE(app->writer->switches.empty());
    EXPECT_FALSE(app->writer->switches.back());
}

TEST_F(WebViewLoopTest, EveryBrokenChannelEndsTheLoop) {
    WebViewChannel channel = make_webview_channel();
    ASSERT_TRUE(channel.sender.send(tap_profile()));
    ASSERT_TRUE(channel.sender.send(key(true)));
    channel.sender = WebViewSender();
    webview_engine_loop(context(std::move(channel.receiver)));
    EXPECT_EQ(app->session->touches, (std::vector<Touch>{{true, 0}, {false, 0}}));
}

TEST_F(WebViewLoopTest, AFailedPassStillLiftsEveryContact) {
    auto inbox = std::make_unique<ScriptedInbox>(clock, waits);
    inbox->script.push_back(tap_profile());
    inbox->script.push_back(key(true));
    inbox->fail_when_empty = true;
    webview_engine_loop(context(std::move(inbox)));
    EXPECT_EQ(app->session->touches, (std::vector<Touch>{{true, 0}, {false, 0}}));
}

TEST_F(WebViewLoopTest, KeyUpOfANameNotHeldStillReachesTheEngine) {
    // Held as a keyboard key, released as a mouse name: the mouse list never held it.
    run({tap_profile(), key(true, source_keyboard), key(false, source_mouse), WheelMessage{0}});
    EXPECT_EQ(app->session->touches, (std::vector<Touch>{{true, 0}, {false, 0}}))
        << "lifted by the up, before the shut-down";
    EXPECT_EQ(app->writer->find("route", tap_key).size(), 2U);
}

TEST_F(WebViewLoopTest, TapUpMirrorsTheStoredPointerNotTheMessagePosition) {
    run({SetPointerMessage{true, std::nullopt}, CursorPosMessage{20, 30}, CursorTapMessage{TapKind::down, 40, 50},
         CursorTapMessage{TapKind::move, 45, 55}, CursorPosMessage{60, 70}, CursorTapMessage{TapKind::up, 0, 0}});
    std::vector<std::pair<int, int>> mirrored;
    for (const auto& report : app->sender->sent) {
        mirrored.push_back(pointer_xy(report));
    }
    EXPECT_EQ(mirrored, (std::vector<std::pair<int, int>>{{6553, 9830}, {19660, 22937}}))
        << "the position sent while the tap was pressed is not mirrored; the up sends the stored one";
}

TEST_F(WebViewLoopTest, MirrorOffSendsNothing) {
    run({SetPointerMessage{false, PointerPosition{3, 97}}, CursorPosMessage{20, 30},
         CursorTapMessage{TapKind::up, 0, 0}});
    EXPECT_TRUE(app->sender->sent.empty());
}

TEST_F(WebViewLoopTest, ReleaseRepressRecordsHowManyWereRearmed) {
    run({ReleaseRepressMessage{}});
    EXPECT_EQ(app->writer->events("engine_release_repress"), (std::vector<json::Value>{json::Value{{"rearmed", 0}}}));
}

struct TraceCase {
    std::string name;
    WebViewEngineMessage message;
    std::string kind;
    std::string record;
    friend void PrintTo(const TraceCase& c, std::ostream* os) { *os << c.name; }
};

class WebViewLoopTrace : public WebViewLoopTest, public ::testing::WithParamInterface<TraceCase> {};

TEST_P(WebViewLoopTrace, EachInputIsTracedOnlyWhileTheTraceRecords) {
    const TraceCase& c = GetParam();
    for (const bool on : {false, true}) {
        app->writer->clear();
        io_log = on;
        run({c.message});
        EXPECT_EQ(app->writer->find(c.kind, c.record).size(), on ? 1U : 0U) << "trace " << on;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WebViewLoopTrace,
    ::testing::Values(TraceCase{"key", key(true), "route", std::string(tap_key)},
                      TraceCase{"wheel", WheelMessage{-100}, "wheel", ""},
                      TraceCase{"cursor_pos", CursorPosMessage{1, 2}, "pointer", "position"},
                      TraceCase{"tap_move", CursorTapMessage{TapKind::move, 1, 2}, "pointer", "move"},
                      TraceCase{"release_mouse", ReleaseSourceMessage{source_mouse}, "release", "mouse"},
                      TraceCase{"release_all", ReleaseAllMessage{}, "release", "all"},
                      TraceCase{"trace_event", TraceEventMessage{json::Value{{"a", 1}}, "ui_probe"}, "event",
                                "ui_probe"},
                      TraceCase{"load_meta", tap_profile(), "meta", ""}),
    case_names::by_name);

TEST_F(WebViewLoopTest, SwitchingTheTraceOnRecordsTheLoadedPayload) {
    io_log = false;
    auto inbox = std::make_unique<ScriptedInbox>(clock, waits);
    inbox->script.push_back(tap_profile());
    inbox->script.push_back(SetOrientationMessage{0});
    WebViewLoopContext loop = context(std::move(inbox));
    loop.on_pass = [this] { io_log = true; };
    webview_engine_loop(std::move(loop));
    EXPECT_EQ(app->writer->find("meta", "").size(), 1U);
    EXPECT_EQ(app->writer->switches.front(), true);
}

TEST_F(WebViewLoopTest, MotionFlushFeedsTheTraceOnlyWhileItRecords) {
    for (const bool on : {false, true}) {
        motion_trace->records.clear();
        io_log = on;
        accumulator.set_enabled(true);
        CaptureMotionBatch batch;
        batch.samples.push_back(MotionInstant{1, 0});
        ASSERT_TRUE(accumulator.accumulate_locked(4, -6, batch, [] { return true; }));
        run({MotionFlushMessage{}});
        ASSERT_EQ(motion_trace->records.size(), on ? 1U : 0U);
        EXPECT_FALSE(accumulator.snapshot().batch.has_value());
        if (on) {
            const MotionTraceRecord& record = motion_trace->records.front();
            EXPECT_EQ(record.dx, 4.0);
            EXPECT_EQ(record.dy, -6.0);
            ASSERT_TRUE(record.batch);
            EXPECT_EQ(record.batch->batch.samples.size(), 1U);
            EXPECT_EQ(record.at, clock.monotonic.now());
        }
    }
}

}  // namespace
}  // namespace vokta::runtime_engine::webview
