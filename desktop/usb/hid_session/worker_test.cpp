#include "desktop/usb/hid_session/worker.hpp"

#include <cerrno>

#include <gtest/gtest.h>

#include "common/log/testing.hpp"
#include "desktop/bridge/serial_diag/egress.hpp"
#include "desktop/diagnostics/diag_session/diag_events.hpp"
#include "desktop/diagnostics/io_trace/io_trace_shared.hpp"
#include "desktop/usb/hid_session/session_test_support.hpp"
#include "platform/atomic_file.hpp"
#include "platform/error.hpp"
#include "platform/fault_injection.hpp"
#include "testing/case_names.hpp"
#include "testing/eventually.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::hid_session::testing {
namespace {

using namespace std::chrono_literals;
using hid_transport::HidSendError;
using hid_transport::SendClass;

const std::vector<std::uint8_t> key_a{0, 0, 4, 0, 0, 0, 0, 0};

std::expected<void, HidSendError> fail(SendClass c, std::string message) {
    return std::unexpected(HidSendError{c, std::move(message)});
}

struct RecoveryCase {
    const char* name;
    std::function<std::expected<void, HidSendError>(const SentReport&)> on_send;
    std::chrono::nanoseconds send_time;
    std::size_t attempts;
    int rebuilds;
    std::optional<std::string> event_code;  // none: delivered
    std::string event_message;
    const char* log;
    friend void PrintTo(const RecoveryCase& c, std::ostream* os) { *os << c.name; }
};

class WorkerRecoveryTest : public SessionTest, public ::testing::WithParamInterface<RecoveryCase> {};

TEST_P(WorkerRecoveryTest, SendsWithRetriesAndRebuildsInsideTheDeadline) {
    const RecoveryCase& c = GetParam();
    log::testing::CapturedLog log;
    script_->on_send = c.on_send;
    script_->send_time = c.send_time;
    ASSERT_TRUE(state().start_session(args()));
    ASSERT_TRUE(state().send_direct(keyboard_report_kind, key_a));
    if (c.event_code) {
        ASSERT_TRUE(wait_for_event());
        const auto [name, payload] = events().front();
        EXPECT_EQ(name, "vokta://hid-session");
        EXPECT_EQ(payload, (json::Value{{"code", *c.event_code}, {"message", c.event_message}}));
        EXPECT_FALSE(active_->load());
        EXPECT_TRUE(state().is_active());  // the record stays until a stop
    } else {
        ASSERT_TRUE(script_->wait_for_attempts(c.attempts));
    }
    state().stop_command();
    EXPECT_EQ(script_->attempts().size(), c.attempts + (c.event_code ? 0 : 1));  // + the key release
    EXPECT_EQ(script_->rebuilds(), c.rebuilds);
    EXPECT_TRUE(log.find(c.log)) << c.log;
    const auto attempts = script_->attempts();
    for (std::size_t i = 0; i < c.attempts; ++i) {
        ASSERT_TRUE(attempts[i].context);
        EXPECT_EQ(attempts[i].context->attempt, i + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WorkerRecoveryTest,
    ::testing::Values(
        RecoveryCase{"retry",
                     [](const SentReport& r) {
                         return r.context && r.context->attempt == 1 ? fail(SendClass::transient, "io")
                                                                     : std::expected<void, HidSendError>{};
                     },
                     0ns, 2, 0, std::nullopt, "", "hid send recovered by retry"},
        RecoveryCase{"five attempts then failed",
                     [](const SentReport& r) {
                         return fail(SendClass::transient, "io " + std::to_string(r.context->attempt));
                     },
                     1ms, 5, 2, "hid_send_failed", "io 5", "rebuilding hid transport"},
        RecoveryCase{"deadline after 0.8 s sends", [](const SentReport&) { return fail(SendClass::transient, "slow"); },
                     800ms, 2, 0, "hid_send_failed", "slow", "hid send recovery deadline reached"},
        RecoveryCase{"device lost", [](const SentReport&) { return fail(SendClass::device_lost, "gone"); }, 0ns, 1, 0,
                     "runtime_device_lost", "gone", "hid session worker exited"},
        RecoveryCase{"failed class", [](const SentReport&) { return fail(SendClass::failed, "pipe"); }, 0ns, 1, 0,
                     "hid_send_failed", "pipe", "hid session worker exited"}),
    case_names::by_name);

TEST_F(SessionTest, FiveAttemptsTakeTwoRebuildPausesOnTheClock) {
    script_->send_time = 1ms;
    script_->on_send = [](const SentReport&) { return fail(SendClass::transient, "io"); };
    const auto started = clock_.now();
    ASSERT_TRUE(state().start_session(args()));
    ASSERT_TRUE(state().send_direct(keyboard_report_kind, key_a));
    ASSERT_TRUE(wait_for_event());
    EXPECT_EQ(clock_.now() - started, 5ms + 2 * rebuild_pause);
    state().stop_command();
}

TEST_F(SessionTest, TheSixthRebuildWithinTenSecondsIsRefused) {
    log::testing::CapturedLog log;
    script_->on_send = [](const SentReport& r) {
        return r.context && r.context->attempt <= 3 ? fail(SendClass::transient, "io")
                                                    : std::expected<void, HidSendError>{};
    };
    ASSERT_TRUE(state().start_session(args()));
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(state().send_direct(keyboard_report_kind, key_a));
    ASSERT_TRUE(wait_for_event());
    EXPECT_EQ(script_->rebuilds(), 5);
    EXPECT_EQ(script_->delivered().size(), 5U);
    EXPECT_TRUE(log.find("hid transport rebuild budget exhausted"));
    EXPECT_EQ(events().front().second["code"], "hid_send_failed");
    state().stop_command();
}

TEST_F(SessionTest, UnsupportedRebuildFailsBothRoundsWithTheSendCause) {
    log::testing::CapturedLog log;
    script_->on_send = [](const SentReport&) { return fail(SendClass::transient, "serial busy"); };
    script_->on_rebuild = []() -> std::expected<void, std::string> {
        return std::unexpected(std::string("recover_unsupported"));
    };
    ASSERT_TRUE(state().start_session(args()));
    ASSERT_TRUE(state().send_direct(keyboard_report_kind, key_a));
    ASSERT_TRUE(wait_for_event());
    EXPECT_EQ(log.find_all("hid transport rebuild failed: recover_unsupported").size(), 2U);
    EXPECT_EQ(events().front().second["message"], "serial busy");
    EXPECT_EQ(script_->attempts().size(), 3U);
    state().stop_command();
}

TEST_F(SessionTest, StopReleasesTheKeysAndContactsLeftDown) {
    ASSERT_TRUE(state().start_session(args()));
    const std::vector<std::uint8_t> down{1, 4, 5, 0, 0, 0, 6, 0, 0, 0, 1};
    ASSERT_TRUE(state().send_direct(touch_report_kind, down));
    ASSERT_TRUE(state().send_direct(keyboard_report_kind, key_a));
    ASSERT_TRUE(state().send_mouse_motion(1, 3, 0, 0, 0));
    ASSERT_TRUE(script_->wait_for_attempts(3));
    state().stop_command();

    const auto sent = script_->delivered();
    ASSERT_EQ(sent.size(), 6U);
    EXPECT_EQ(sent[3].bytes, std::vector<std::uint8_t>(8, 0));
    EXPECT_EQ(sent[4].bytes, std::vector<std::uint8_t>(5, 0));
    EXPECT_EQ(sent[5].bytes, (std::vector<std::uint8_t>{0, 4, 5, 0, 0, 0, 6, 0, 0, 0, 0}));
    for (std::size_t i = 3; i < sent.size(); ++i) EXPECT_FALSE(sent[i].context);
    EXPECT_TRUE(script_->closed);
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(session_changes_, 2);  // the worker's end and the stop
}

using Bytes = std::vector<std::uint8_t>;

const Bytes contact_down{1, 4, 5, 0, 0, 0, 6, 0, 0, 0, 1};
const Bytes contact_lifted{0, 4, 5, 0, 0, 0, 6, 0, 0, 0, 0};
const Bytes left_button{1, 3, 0, 0, 0};
const Bytes keys_up(8, 0);
const Bytes buttons_up(5, 0);

// A send handler that throws on its `nth` call and from then on when `again` is set.
TransportScript::SendHandler throws_at(std::size_t nth, std::function<void()> thrower, bool again = false) {
    return [nth, again, thrower = std::move(thrower),
            calls = std::size_t{0}](const SentReport&) mutable -> std::expected<void, HidSendError> {
        ++calls;
        if (calls == nth || (again && calls > nth)) thrower();
        return {};
    };
}

struct ThrowCase {
    const char* name;
    std::function<void(TransportScript&)> arm;
    std::vector<std::pair<std::uint16_t, Bytes>> reports;
    std::string message;
    std::vector<Bytes> delivered;  // everything the transport took, the releases last
    friend void PrintTo(const ThrowCase& c, std::ostream* os) { *os << c.name; }
};

class WorkerExceptionTest : public SessionTest, public ::testing::WithParamInterface<ThrowCase> {};

// Whatever the worker throws ends the session as a failed send does: one event, the flag
// cleared, what the phone holds released where the transport still takes reports, the
// transport closed; the stop joins the thread and a new session starts.
TEST_P(WorkerExceptionTest, EndsTheSessionAsAFailure) {
    const ThrowCase& c = GetParam();
    log::testing::CapturedLog log;
    c.arm(*script_);
    ASSERT_TRUE(state().start_session(args()));
    for (const auto& [kind, bytes] : c.reports) ASSERT_TRUE(state().send_direct(kind, bytes));

    ASSERT_TRUE(wait_for_event());
    ASSERT_TRUE(script_->wait_closed());
    EXPECT_FALSE(active_->load());
    EXPECT_TRUE(state().is_active());  // the record stays until a stop
    std::vector<Bytes> delivered;
    for (const auto& report : script_->delivered()) delivered.push_back(report.bytes);
    EXPECT_EQ(delivered, c.delivered);

    state().stop_command();
    const auto all = events();
    ASSERT_EQ(all.size(), 1U);
    EXPECT_EQ(all.front().first, "vokta://hid-session");
    EXPECT_EQ(all.front().second, (json::Value{{"code", "hid_send_failed"}, {"message", c.message}}));
    EXPECT_FALSE(log.find("hid session worker panicked"));
    EXPECT_TRUE(log.find("hid session worker exited"));

    script_->on_send = {};
    script_->on_pace = {};
    const std::size_t attempted = script_->attempts().size();
    ASSERT_TRUE(state().start_session(args()));
    EXPECT_TRUE(active_->load());
    ASSERT_TRUE(state().send_direct(keyboard_report_kind, key_a));
    ASSERT_TRUE(script_->wait_for_attempts(attempted + 1));
    state().stop_command();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WorkerExceptionTest,
    ::testing::Values(
        ThrowCase{"runtime error at the first send",
                  [](TransportScript& s) {
                      s.on_send = throws_at(1, [] { throw std::runtime_error("usb stack broke"); });
                  },
                  {{keyboard_report_kind, key_a}},
                  "hid worker failed: usb stack broke",
                  {keys_up}},
        ThrowCase{"non-standard throw at a later send",
                  [](TransportScript& s) { s.on_send = throws_at(3, [] { throw 7; }); },
                  {{keyboard_report_kind, key_a}, {touch_report_kind, contact_down}, {mouse_report_kind, left_button}},
                  "hid worker failed: unknown exception",
                  {key_a, contact_down, keys_up, buttons_up, contact_lifted}},
        ThrowCase{"a step between sends",
                  [](TransportScript& s) {
                      s.on_pace = [&s] {
                          if (s.delivered().size() >= 2) throw std::logic_error("pace table corrupt");
                      };
                  },
                  {{keyboard_report_kind, key_a}, {touch_report_kind, contact_down}},
                  "hid worker failed: pace table corrupt",
                  {key_a, contact_down, keys_up, contact_lifted}},
        ThrowCase{"a transport that takes nothing more",
                  [](TransportScript& s) {
                      s.on_send = throws_at(2, [] { throw std::runtime_error("link wedged"); }, true);
                  },
                  {{keyboard_report_kind, key_a}, {touch_report_kind, contact_down}},
                  "hid worker failed: link wedged",
                  {key_a}}),
    case_names::by_name);

// A wait that fails ends the session as a failed send does: one "hid_send_failed" event with the
// wait's error, the flag cleared, the transport closed, and the stop joins the ended worker.
TEST_F(SessionTest, AFailedWaitEndsTheSessionAsAFailedSend) {
    log::testing::CapturedLog log;
    const auto latch = std::make_shared<SendLatch>();  // kept by the script for as long as the worker
    script_->on_send = [latch](const SentReport&) -> std::expected<void, HidSendError> {
        latch->pass();
        return {};
    };
    ASSERT_TRUE(state().start_session(args()));
    ASSERT_TRUE(state().send_direct(keyboard_report_kind, key_a));
    // Held inside the send, the worker is past its first wait; the fault meets its next one.
    const bool sending = script_->wait_for_attempts(1);
    const platform::ScopedFault broken(platform::FaultOp::Wait, EIO, 1);
    latch->open();
    ASSERT_TRUE(sending) << "the worker never sent the key";

    ASSERT_TRUE(wait_for_event()) << "no event after the failed wait";
    ASSERT_TRUE(script_->wait_closed()) << "the transport was not closed after the failed wait";
    EXPECT_EQ(broken.hits(), 1);
    EXPECT_FALSE(active_->load());
    EXPECT_TRUE(state().is_active());  // the record stays until a stop
    state().stop_command();
    EXPECT_FALSE(state().is_active());
    const auto all = events();
    ASSERT_EQ(all.size(), 1U);
    EXPECT_EQ(all.front().first, "vokta://hid-session");
    EXPECT_EQ(all.front().second,
              (json::Value{{"code", "hid_send_failed"},
                           {"message", "hid worker wait failed: WAIT_FAILED: " + platform::os_error(EIO).text}}));
    EXPECT_TRUE(log.find("hid session worker exited"));
    EXPECT_FALSE(log.find("hid session worker panicked"));
    EXPECT_EQ(session_changes_, 2);  // the worker's end and the stop, once it joined the worker
}

// The releases of a stop are not counted: they are the session's cleanup, not reports asked for.
TEST_F(SessionTest, EachReportSentCountsOnceInTheEgressByItsKind) {
    const auto egress_now = [] {
        return serial_diag::egress_totals(serial_diag::egress_counters(), serial_diag::cursor_census());
    };
    const auto before = egress_now();
    const Bytes contact_moved{1, 4, 7, 0, 0, 0, 8, 0, 0, 0, 1};
    const std::vector<std::pair<std::uint16_t, Bytes>> reports{
        {touch_report_kind, contact_down}, {touch_report_kind, contact_moved}, {touch_report_kind, contact_lifted},
        {mouse_report_kind, left_button},  {keyboard_report_kind, key_a},      {5, {1, 2, 3, 4, 5}}};
    ASSERT_TRUE(state().start_session(args()));
    for (const auto& [kind, bytes] : reports) ASSERT_TRUE(state().send_direct(kind, bytes));
    ASSERT_TRUE(script_->wait_for_attempts(reports.size()));
    state().stop_command();
    EXPECT_EQ(serial_diag::egress_increase(egress_now(), before),
              (serial_diag::EgressTotals{.touch_move = 1, .touch_edge = 2, .mouse = 1, .keyboard = 1, .pen = 1}));
}

// The lines of the one trace file in `dir` once it holds `last_kind`, else none.
std::vector<json::Value> trace_lines(const std::filesystem::path& dir, std::string_view last_kind) {
    std::vector<json::Value> lines;
    vokta::testing::eventually([&] {
        lines.clear();
        std::error_code ec;
        for (const auto& file : std::filesystem::directory_iterator(dir, ec)) {
            const auto text = platform::read_file(file.path());
            if (!text) continue;
            for (std::size_t begin = 0, end; (end = text->find('\n', begin)) != std::string::npos; begin = end + 1) {
                lines.push_back(json::Value::parse(text->substr(begin, end - begin)));
            }
        }
        return std::ranges::any_of(lines, [&](const json::Value& line) { return line.value("kind", "") == last_kind; });
    });
    return lines;
}

std::vector<json::Value> of_kind(const std::vector<json::Value>& lines, std::string_view kind) {
    std::vector<json::Value> out;
    for (const auto& line : lines) {
        if (line.value("kind", "") == kind) out.push_back(line);
    }
    return out;
}

// While a trace session runs, the worker records its pace, every send with its attempts, and the
// stop with the moves it cancelled.
TEST_F(SessionTest, WhileATraceRunsTheWorkerRecordsItsPaceSendsAndStop) {
    const vokta::testing::ScratchFolder scratch;
    const auto shared = io_trace::process_trace(
        [dir = scratch.path()]() -> std::expected<std::filesystem::path, std::string> { return dir; });
    io_trace::IoTraceRecorder recorder(shared);
    recorder.set_enabled(true);
    script_->pace = hid_transport::MovePace{8ms, 500us};
    script_->on_send = [](const SentReport& r) {
        return r.context && r.context->attempt == 1 ? fail(SendClass::transient, "io")
                                                    : std::expected<void, HidSendError>{};
    };
    ASSERT_TRUE(state().start_session(args()));
    ASSERT_TRUE(state().send_direct(keyboard_report_kind, key_a));
    ASSERT_TRUE(script_->wait_for_attempts(2));
    state().stop_command();
    recorder.set_enabled(false);

    const auto lines = trace_lines(scratch.path(), "hid_stop_cancel");
    const auto paces = of_kind(lines, "hid_pace");
    ASSERT_EQ(paces.size(), 1u);
    EXPECT_EQ(paces[0]["moveIntervalUs"], 8000);
    EXPECT_EQ(paces[0]["moveSlackUs"], 500);
    EXPECT_EQ(paces[0]["dir"], "hid");
    const auto sends = of_kind(lines, "hid_send");
    ASSERT_EQ(sends.size(), 1u);  // the stop's key release is cleanup, not a traced send
    const auto& send = sends[0];
    EXPECT_EQ(send["dev"], "keyboard");
    EXPECT_EQ(send["touch"], "other");
    EXPECT_EQ(send["class"], "ungated");
    EXPECT_EQ(send["outcome"], "ok");
    EXPECT_EQ(send["reports"], 1);
    EXPECT_EQ(send["seqFirst"], send["seqLast"]);
    ASSERT_EQ(send["attempts"].size(), 2u);
    EXPECT_EQ(send["attempts"][0]["ok"], false);
    EXPECT_EQ(send["attempts"][1]["ok"], true);
    EXPECT_EQ(send["attempts"][1]["attempt"], 2);
    EXPECT_EQ(send["attempts"][1]["rebuild"], 0);
    const auto stops = of_kind(lines, "hid_stop_cancel");
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0]["moves"], 0);
}

// While a serial-diagnostics recording runs, the same records reach it: the pace, the send with
// its attempts, and the stop.
TEST_F(SessionTest, WhileARecordingRunsTheWorkersRecordsReachIt) {
    diag_session::open_events();
    script_->on_send = [](const SentReport& r) {
        return r.context && r.context->attempt == 1 ? fail(SendClass::transient, "io")
                                                    : std::expected<void, HidSendError>{};
    };
    ASSERT_TRUE(state().start_session(args()));
    ASSERT_TRUE(state().send_direct(keyboard_report_kind, key_a));
    ASSERT_TRUE(script_->wait_for_attempts(2));
    state().stop_command();
    const auto events = diag_session::take_events();
    diag_session::close_events();

    std::size_t paces = 0;
    std::size_t stops = 0;
    std::vector<const io_trace::HidSendTrace*> sends;
    for (const auto& event : events) {
        if (std::holds_alternative<io_trace::HidPaceRecord>(event)) ++paces;
        if (std::holds_alternative<io_trace::HidStopCancelRecord>(event)) ++stops;
        if (const auto* send = std::get_if<std::unique_ptr<io_trace::HidSendTrace>>(&event))
            sends.push_back(send->get());
    }
    EXPECT_EQ(paces, 1U);
    EXPECT_EQ(stops, 1U);
    ASSERT_EQ(sends.size(), 1U) << "the worker's reports do not reach the recording";
    EXPECT_EQ(sends[0]->attempts.size(), 2U);
    EXPECT_EQ(sends[0]->outcome, "ok");
}

}  // namespace
}  // namespace vokta::hid_session::testing
