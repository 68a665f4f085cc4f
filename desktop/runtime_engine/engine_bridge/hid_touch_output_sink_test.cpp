#include "desktop/runtime_engine/engine_bridge/hid_touch_output_sink.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testing/fake_clock.hpp"

namespace vokta::runtime_engine::engine_bridge {
namespace {

using Report = std::vector<std::uint8_t>;

const std::chrono::steady_clock::time_point sent_at{std::chrono::hours(2)};

// The HID session as the sink sees it: records every call and answers from a script.
class FakeSession final : public TouchSession {
public:
    std::expected<HidSendReceipt, std::string> send_report(std::uint16_t kind, Report report) override {
        sent.push_back({kind, std::move(report)});
        if (!running) {
            return std::unexpected("session_not_running");
        }
        return HidSendReceipt{++seq, sent_at};
    }
    std::expected<std::uint64_t, std::string> ios_submit_handle() override { return probe; }
    IosSubmitOutcome send_ios(Report report, std::uint64_t generation) override {
        ios_sent.push_back({generation, std::move(report)});
        IosSubmitOutcome next = ios_answers.front();
        ios_answers.pop_front();
        return next;
    }
    void send_ios_cleanup(std::optional<std::uint64_t> generation) override { cleanups.push_back(generation); }

    bool running = true;
    std::uint64_t seq = 0;
    std::expected<std::uint64_t, std::string> probe = 7;
    std::deque<IosSubmitOutcome> ios_answers;
    std::vector<std::pair<std::uint16_t, Report>> sent;
    std::vector<std::pair<std::uint64_t, Report>> ios_sent;
    std::vector<std::optional<std::uint64_t>> cleanups;
};

class FakeTrace final : public TouchTrace {
public:
    bool on() const override { return enabled; }
    void post_touch_output(TouchOutputMessage message) override { messages.push_back(std::move(message)); }
    void record_event(std::string_view name, const json::Value& fields) override {
        events.emplace_back(std::string(name), fields);
    }

    bool enabled = true;
    std::vector<TouchOutputMessage> messages;
    std::vector<std::pair<std::string, json::Value>> events;
};

Report single(bool down, std::uint8_t slot) {
    Report report(11, 0);
    report[0] = down ? 1 : 0;
    report[1] = slot;
    return report;
}

Report ten(std::uint16_t mask) {
    Report report(50, 0);
    for (std::uint8_t slot = 0; slot < 10; ++slot) {
        report[slot * 5U] = static_cast<std::uint8_t>((slot << 4) | (((mask >> slot) & 1U) != 0 ? 1U : 0U));
    }
    return report;
}

class SinkTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeSession> session = std::make_shared<FakeSession>();
    std::shared_ptr<FakeTrace> trace = std::make_shared<FakeTrace>();
    vokta::testing::FakeMonotonicClock clock{sent_at};
    std::vector<bool> active_calls;
    HidTouchOutputSink sink{session, trace, [this](bool active) { active_calls.push_back(active); }, clock};
};

TEST_F(SinkTest, MaskFollowsReportsAndTheCallbackHearsOnlyEdges) {
    struct Step {
        Report report;
        std::uint16_t mask;
        std::vector<bool> calls_so_far;
    };
    const std::vector<Step> steps = {
        {single(true, 3), 0b1000, {true}},       {single(true, 5), 0b101000, {true}},
        {single(false, 3), 0b100000, {true}},    {single(false, 5), 0, {true, false}},
        {single(true, 10), 0, {true, false}},    {ten(0b1000000001), 0b1000000001, {true, false, true}},
        {ten(0), 0, {true, false, true, false}}, {Report(8, 1), 0, {true, false, true, false}},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        sink.submit_touch(steps[i].report);
        EXPECT_EQ(sink.down_mask(), steps[i].mask) << "step " << i;
        EXPECT_EQ(active_calls, steps[i].calls_so_far) << "step " << i;
        ASSERT_EQ(session->sent.size(), i + 1);
        EXPECT_EQ(session->sent[i].first, touch_report_kind);
        EXPECT_EQ(session->sent[i].second, steps[i].report) << "every report is forwarded";
    }
    // The odd-sized report is forwarded but not traced.
    EXPECT_EQ(trace->messages.size(), steps.size() - 1);
}

TEST_F(SinkTest, ReportWithoutASessionIsDroppedButTheMaskFollowsIt) {
    session->running = false;
    sink.submit_touch(single(true, 2));
    EXPECT_EQ(sink.down_mask(), 0b100);
    EXPECT_EQ(active_calls, std::vector<bool>{true});
    ASSERT_EQ(trace->messages.size(), 1U);
    EXPECT_EQ(trace->messages[0].receipt, std::nullopt);
    EXPECT_FALSE(trace->messages[0].ten_contact);

    session->running = true;
    clock.advance(std::chrono::milliseconds(5));
    sink.submit_touch(ten(0b100));
    ASSERT_EQ(trace->messages.size(), 2U);
    EXPECT_EQ(trace->messages[1].receipt, (HidSendReceipt{1, sent_at}));
    EXPECT_TRUE(trace->messages[1].ten_contact);
    EXPECT_EQ(trace->messages[1].at, sent_at + std::chrono::milliseconds(5));
    EXPECT_EQ(trace->messages[1].report, ten(0b100));
}

TEST_F(SinkTest, TraceOffPostsNothing) {
    trace->enabled = false;
    sink.submit_touch(single(true, 1));
    session->ios_answers.push_back(HidSendReceipt{1, sent_at});
    (void)sink.submit_ios(ten(1), {.contacts = {}, .session_generation = 7, .down_mask = 1});
    EXPECT_TRUE(trace->messages.empty());
    EXPECT_TRUE(trace->events.empty());
}

TEST_F(SinkTest, IosOutcomesSetTheMaskAndAreTraced) {
    struct Case {
        std::string name;
        IosSubmitOutcome answer;
        std::uint16_t mask_after;
        std::string event_json;
    };
    const std::vector<Case> cases = {
        {"receipt", HidSendReceipt{4, sent_at}, 0b11,
         R"({"sessionGeneration":7,"accepted":true,"coalesced":false,"error":null})"},
        {"coalesced", std::optional<HidSendReceipt>(), 0b11,
         R"({"sessionGeneration":7,"accepted":false,"coalesced":true,"error":null})"},
        {"error", std::unexpected(std::string("ios_session_changed")), 0,
         R"({"sessionGeneration":7,"accepted":false,"coalesced":false,"error":"ios_session_changed"})"},
    };
    const IosSubmission submission{.contacts = {.aux_slot = 9, .aux_released_slot = std::nullopt, .aux_added = true},
                                   .session_generation = 7,
                                   .down_mask = 0b11};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink.submit_touch(single(true, 4));
        active_calls.clear();
        trace->events.clear();
        trace->messages.clear();
        session->ios_answers.push_back(c.answer);

        EXPECT_EQ(sink.submit_ios(ten(0b11), submission), c.answer);
        EXPECT_EQ(sink.down_mask(), c.mask_after);
        EXPECT_EQ(active_calls, c.mask_after == 0 ? std::vector<bool>{false} : std::vector<bool>{});
        EXPECT_EQ(session->ios_sent.back().first, 7U);
        ASSERT_EQ(trace->events.size(), 1U);
        EXPECT_EQ(trace->events[0].first, "touch_ios_submit");
        EXPECT_EQ(json::to_string(trace->events[0].second), c.event_json);
        ASSERT_EQ(trace->messages.size(), 1U);
        EXPECT_EQ(trace->messages[0].ios, submission);
    }
}

TEST_F(SinkTest, IosSuccessFromAnEmptyMaskTurnsTouchActive) {
    session->ios_answers.push_back(HidSendReceipt{1, sent_at});
    (void)sink.submit_ios(ten(0b1), {.contacts = {}, .session_generation = 1, .down_mask = 0b1});
    EXPECT_EQ(active_calls, std::vector<bool>{true});
    session->ios_answers.push_back(std::unexpected(std::string("session_not_running")));
    (void)sink.submit_ios(ten(0b1), {.contacts = {}, .session_generation = 1, .down_mask = 0b1});
    session->ios_answers.push_back(std::unexpected(std::string("session_not_running")));
    (void)sink.submit_ios(ten(0b1), {.contacts = {}, .session_generation = 1, .down_mask = 0b1});
    EXPECT_EQ(active_calls, (std::vector<bool>{true, false}));
}

TEST_F(SinkTest, ProbeFailureAndSummaryPassThrough) {
    EXPECT_EQ(sink.session_probe(), 7U);
    session->probe = std::unexpected(std::string("ios_profile_not_ready"));
    EXPECT_EQ(sink.session_probe().error(), "ios_profile_not_ready");

    sink.on_ios_failure(3);
    sink.on_ios_failure(std::nullopt);
    EXPECT_EQ(session->cleanups, (std::vector<std::optional<std::uint64_t>>{3, std::nullopt}));

    const json::Value summary = json::map_object({{"frames", 3}});
    sink.ios_output_summary(summary);
    ASSERT_EQ(trace->events.size(), 1U);
    EXPECT_EQ(trace->events[0].first, "ios_output_summary");
    EXPECT_EQ(trace->events[0].second, summary);
}

TEST(HidTouchOutputSink, WorksWithoutATraceRecorder) {
    auto session = std::make_shared<FakeSession>();
    HidTouchOutputSink sink(session, nullptr, {});
    sink.submit_touch(single(true, 0));
    sink.ios_output_summary(json::Value::object());
    session->ios_answers.push_back(std::optional<HidSendReceipt>());
    EXPECT_TRUE(sink.submit_ios(ten(1), {}));
    EXPECT_EQ(sink.down_mask(), 0);
}

}  // namespace
}  // namespace vokta::runtime_engine::engine_bridge
