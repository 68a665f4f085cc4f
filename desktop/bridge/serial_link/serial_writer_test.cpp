#include "desktop/bridge/serial_link/serial_writer.hpp"

#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/bridge/serial_diag/cursor_path.hpp"
#include "desktop/bridge/serial_link/testing/census_since.hpp"
#include "desktop/bridge/serial_link/testing/scripted_port.hpp"
#include "platform/thread_name.hpp"
#include "testing/case_names.hpp"
#include "testing/eventually.hpp"
#include "testing/fake_clock.hpp"

namespace vokta::serial_link {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

using serial_link::testing::census_since;
using serial_link::testing::ScriptedPort;

WriteError stopped_error() { return WriteError{WriteErrorKind::not_connected, 0, std::string(writer_stopped_text)}; }

struct WithCompletion {
    WriteRequest request;
    std::future<WriteResult> result;
};

WithCompletion request_of(WriteClass write_class, Bytes bytes, bool latest_wins = false) {
    std::promise<WriteResult> completion;
    WithCompletion made{WriteRequest{}, completion.get_future()};
    made.request.completion = std::move(completion);
    made.request.bytes = std::move(bytes);
    made.request.write_class = write_class;
    made.request.latest_wins = latest_wins;
    return made;
}

bool ready(const std::future<WriteResult>& result) { return result.wait_for(0s) == std::future_status::ready; }

// Takes what the writer hands over while the test lets it record.
class RecordingSink final : public CursorWriteSink {
public:
    std::atomic<bool> on{false};
    [[nodiscard]] bool recording() const override { return on.load(); }
    void record(CursorWriteRecord record) override {
        const std::scoped_lock lock(mutex_);
        records_.push_back(std::move(record));
    }
    [[nodiscard]] std::vector<CursorWriteRecord> records() const {
        const std::scoped_lock lock(mutex_);
        return records_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<CursorWriteRecord> records_;
};

class SerialWriterTest : public ::testing::Test {
protected:
    SerialWriterTest() { port_->observe(writer_); }

    // Holds the port and puts one write at its gate, so that what is pushed next queues up.
    void block_port_with(WriteClass write_class, std::uint8_t tag = 0xB0) {
        ASSERT_TRUE(serial_link::testing::hold_port_with_write(*port_, writer_, write_class, tag));
    }

    void push_nowait(WriteClass write_class, std::uint8_t first_tag, std::size_t count, std::size_t size = 1) {
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_TRUE(writer_.enqueue_nowait(write_class, Bytes(size, static_cast<std::uint8_t>(first_tag + i))));
        }
    }

    [[nodiscard]] bool port_saw(std::size_t calls) const {
        return vokta::testing::eventually([&] { return port_->calls().size() >= calls && port_->waiting() == 0; });
    }

    const serial_diag::CursorCensus census_before_ = serial_diag::cursor_census().snapshot();
    vokta::testing::FakeMonotonicClock clock_{std::chrono::steady_clock::time_point{} + 1h};
    std::shared_ptr<ScriptedPort> port_ = std::make_shared<ScriptedPort>();
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    std::shared_ptr<PortSlot> slot_ = std::make_shared<PortSlot>(port_);
    SerialWriter writer_{slot_, clock_, sink_};
};

// The order of one batch taken after a write held the port, by the classes waiting behind it.
struct OrderCase {
    std::string name;
    std::vector<std::pair<WriteClass, std::uint8_t>> queued;  // pushed in this order
    std::chrono::milliseconds waited{0};                      // before the port is let go
    Bytes expected;
    std::uint64_t deadline_hits = 0;
    friend void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }
};

class SerialWriterOrder : public SerialWriterTest, public ::testing::WithParamInterface<OrderCase> {};

constexpr auto H = WriteClass::hid;
constexpr auto R = WriteClass::reliable;
constexpr auto K = WriteClass::cursor;
constexpr auto C = WriteClass::control;

TEST_P(SerialWriterOrder, TakesClassesInPriorityOrder) {
    const auto& c = GetParam();
    block_port_with(WriteClass::reliable);
    for (const auto& [write_class, tag] : c.queued) {
        ASSERT_TRUE(writer_.enqueue_nowait(write_class, {tag}));
    }
    clock_.advance(c.waited);
    port_->open_gate();
    ASSERT_TRUE(port_saw(2));

    const auto calls = port_->calls();
    ASSERT_EQ(calls.size(), 2U);
    EXPECT_EQ(calls[1].bytes, c.expected);
    EXPECT_EQ(writer_.deadline_hits(), c.deadline_hits);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SerialWriterOrder,
    ::testing::Values(OrderCase{"hid_goes_at_most_four_ahead_of_reliable",
                                {{R, 0x20}, {R, 0x21}, {H, 1}, {H, 2}, {H, 3}, {H, 4}, {H, 5}, {H, 6}},
                                0ms,
                                {1, 2, 3, 4, 0x20, 5, 6, 0x21}},
                      OrderCase{"control_alternates_with_hid",
                                {{C, 0x30}, {C, 0x31}, {H, 1}, {H, 2}, {H, 3}},
                                0ms,
                                {1, 0x30, 2, 0x31, 3}},
                      OrderCase{"fresh_cursor_waits_behind_four_hid",
                                {{K, 0x40}, {H, 1}, {H, 2}, {H, 3}, {H, 4}, {H, 5}},
                                15ms,
                                {1, 2, 3, 4, 0x40, 5}},
                      OrderCase{"cursor_due_after_16_ms_goes_first",
                                {{K, 0x40}, {H, 1}, {H, 2}, {H, 3}, {H, 4}, {H, 5}},
                                16ms,
                                {0x40, 1, 2, 3, 4, 5},
                                1},
                      OrderCase{"cursor_goes_before_reliable", {{R, 0x20}, {K, 0x40}}, 0ms, {0x40, 0x20}}),
    case_names::ByName{});

TEST_F(SerialWriterTest, KeepsAtMostThreeWritesAndAByteBudgetInFlight) {
    // Large and small requests by turns leave batches short of the budget, so the count of
    // writes in flight is what holds the pipeline back.
    constexpr std::size_t requests = 60;
    constexpr std::size_t largest = 100;
    block_port_with(WriteClass::hid, 0);
    Bytes expected{0};
    for (std::size_t i = 0; i < requests; ++i) {
        const Bytes bytes(i % 2 == 0 ? largest : 10, static_cast<std::uint8_t>(1 + i));
        expected.insert(expected.end(), bytes.begin(), bytes.end());
        ASSERT_TRUE(writer_.enqueue_nowait(WriteClass::hid, bytes));
    }
    port_->open_gate();
    ASSERT_TRUE(vokta::testing::eventually([&] { return port_->written().size() == expected.size(); }));

    std::size_t most_writes = 0;
    for (const auto& call : port_->calls()) {
        EXPECT_LE(call.load.writes, max_writes_in_flight);
        // A write starts only below the budget, so its first request may reach past it.
        EXPECT_LT(call.load.bytes, write_byte_budget + largest);
        EXPECT_LE(call.bytes.size(), write_byte_budget);
        most_writes = std::max(most_writes, call.load.writes);
    }
    EXPECT_EQ(most_writes, max_writes_in_flight);
    EXPECT_EQ(port_->written(), expected);
}

TEST_F(SerialWriterTest, WritesAnOversizedRequestAlone) {
    block_port_with(WriteClass::hid, 0);
    push_nowait(WriteClass::hid, 1, 1, 300);
    push_nowait(WriteClass::hid, 2, 1, 5);
    port_->open_gate();
    ASSERT_TRUE(vokta::testing::eventually([&] { return port_->written().size() == 306; }));
    const auto calls = port_->calls();
    ASSERT_EQ(calls.size(), 3U);
    EXPECT_EQ(calls[1].bytes, Bytes(300, 1));
    EXPECT_EQ(calls[2].bytes, Bytes(5, 2));
}

TEST_F(SerialWriterTest, StartsATextCommandOnlyOnAnIdlePort) {
    constexpr std::size_t size = 10;
    block_port_with(WriteClass::hid, 0);
    push_nowait(WriteClass::hid, 1, 30, size);
    port_->let_through();
    // Two batches in flight now: 25 requests fill the budget, the 26th starts a second write.
    ASSERT_TRUE(vokta::testing::eventually([&] { return port_->calls().size() == 2 && port_->waiting() == 1; }));
    ASSERT_TRUE(writer_.enqueue_nowait(WriteClass::control, {0xC0}));
    port_->let_through();
    ASSERT_TRUE(vokta::testing::eventually([&] { return port_->calls().size() == 3 && port_->waiting() == 1; }));
    // Requests pushed while the last HID write is out join the command's batch.
    push_nowait(WriteClass::hid, 31, 5, size);
    port_->open_gate();
    ASSERT_TRUE(vokta::testing::eventually([&] { return port_->written().size() == 1 + 35 * size + 1; }));

    const auto calls = port_->calls();
    ASSERT_EQ(calls.size(), 4U);
    EXPECT_EQ(calls[2].load.writes, 1U) << "no write may start beside a queued text command";
    Bytes command_batch{0xC0};
    for (std::uint8_t tag = 27; tag <= 35; ++tag) {
        command_batch.insert(command_batch.end(), size, tag);
    }
    EXPECT_EQ(calls[3].bytes, command_batch);
    EXPECT_EQ(calls[3].load.writes, 1U);
}

struct ZeroCase {
    std::string name;
    std::size_t zeros;
    WriteResult expected;
    friend void PrintTo(const ZeroCase& c, std::ostream* out) { *out << c.name; }
};

class SerialWriterZeroWrites : public SerialWriterTest, public ::testing::WithParamInterface<ZeroCase> {};

TEST_P(SerialWriterZeroWrites, RetriesAZeroByteWriteEightTimes) {
    const auto& c = GetParam();
    port_->script_zeros(c.zeros);
    EXPECT_EQ(writer_.enqueue_write(WriteClass::hid, {1, 2, 3}), c.expected);
    EXPECT_EQ(port_->calls().size(), max_zero_write_retries + 1);
    // A write the port never took fails alone; the writer goes on.
    EXPECT_TRUE(writer_.enqueue_write(WriteClass::hid, {4}));
    EXPECT_FALSE(writer_.stopped());
}

INSTANTIATE_TEST_SUITE_P(Cases, SerialWriterZeroWrites,
                         ::testing::Values(ZeroCase{"taken_on_the_last_retry", 8, {}},
                                           ZeroCase{"never_taken", 9,
                                                    std::unexpected(WriteError{WriteErrorKind::timed_out, 0,
                                                                               std::string(zero_write_text)})}),
                         case_names::ByName{});

TEST_F(SerialWriterTest, PartialWriteFailsTheWriter) {
    block_port_with(WriteClass::hid, 0);
    auto partial = std::async(std::launch::async,
                              [&] { return writer_.enqueue_write(WriteClass::hid, {1, 2, 3, 4, 5}); });
    ASSERT_TRUE(vokta::testing::eventually([&] { return port_->calls().size() == 1; }));
    auto queued = request_of(WriteClass::reliable, {9});
    port_->script({{}, {ScriptedPort::Outcome::partial, 2}});
    port_->let_through();
    ASSERT_TRUE(vokta::testing::eventually([&] { return port_->calls().size() == 2; }));
    ASSERT_TRUE(writer_.push(std::move(queued.request)));
    port_->open_gate();

    EXPECT_EQ(partial.get(),
              std::unexpected(WriteError{WriteErrorKind::write_zero, 0, "partial overlapped serial write: 2/5"}));
    ASSERT_TRUE(vokta::testing::eventually([&] { return writer_.stopped(); }));
    EXPECT_EQ(queued.result.get(), std::unexpected(stopped_error()));
    EXPECT_EQ(writer_.enqueue_write(WriteClass::hid, {6}), std::unexpected(stopped_error()));
    EXPECT_EQ(writer_.enqueue_nowait(WriteClass::hid, {6}), std::unexpected(stopped_error()));
}

TEST_F(SerialWriterTest, FailedFireAndForgetWriteIsReportedOnceByTheNextOne) {
    port_->script_zeros(max_zero_write_retries + 1);
    ASSERT_TRUE(writer_.enqueue_nowait(WriteClass::hid, {1}));
    // Its batch has completed once a later waited-for write has.
    (void)writer_.enqueue_write(WriteClass::hid, {2});

    EXPECT_EQ(writer_.enqueue_nowait(WriteClass::hid, {3}),
              std::unexpected(WriteError{WriteErrorKind::timed_out, 0, std::string(zero_write_text)}));
    EXPECT_TRUE(writer_.enqueue_nowait(WriteClass::hid, {4}));
    ASSERT_TRUE(vokta::testing::eventually([&] { return !port_->written().empty() && port_->written().back() == 4; }));
}

TEST(SerialWriterSuspended, FailsBatchesWhileThePortIsReleasedAndKeepsRunning) {
    vokta::testing::FakeMonotonicClock clock;
    auto slot = std::make_shared<PortSlot>();
    SerialWriter writer(slot, clock);
    const auto suspended = std::unexpected(
        WriteError{WriteErrorKind::not_connected, 0, std::string(link_suspended_text)});

    ASSERT_TRUE(writer.enqueue_nowait(WriteClass::hid, {1}));
    EXPECT_EQ(writer.enqueue_write(WriteClass::reliable, {2}), suspended);
    EXPECT_EQ(writer.enqueue_nowait(WriteClass::hid, {3}), suspended);

    auto port = std::make_shared<ScriptedPort>();
    slot->put(port);
    EXPECT_TRUE(writer.enqueue_write(WriteClass::reliable, {4}));
    EXPECT_EQ(port->written(), Bytes{4});
}

TEST_F(SerialWriterTest, CursorQueueFoldsLatestWinsAndDropsPastEight) {
    block_port_with(WriteClass::hid, 0);
    auto replaced = request_of(WriteClass::cursor, {0x40}, true);
    auto newest = request_of(WriteClass::cursor, {0x41}, true);
    ASSERT_TRUE(writer_.push(std::move(replaced.request)));
    ASSERT_TRUE(writer_.push(std::move(newest.request)));
    ASSERT_TRUE(ready(replaced.result));
    EXPECT_TRUE(replaced.result.get());
    EXPECT_FALSE(ready(newest.result));

    push_nowait(WriteClass::cursor, 0x50, queue_limit(WriteClass::cursor) - 1);
    auto dropped = request_of(WriteClass::cursor, {0x60});
    ASSERT_TRUE(writer_.push(std::move(dropped.request)));
    ASSERT_TRUE(ready(dropped.result));
    EXPECT_TRUE(dropped.result.get());
    EXPECT_EQ(census_since(census_before_).folded_writer, 1U);
    EXPECT_EQ(census_since(census_before_).overflow_writer, 1U);

    port_->open_gate();
    EXPECT_TRUE(newest.result.get());
    ASSERT_TRUE(vokta::testing::eventually([&] { return census_since(census_before_).completed_ok == 8; }));
    Bytes expected{0, 0x41};
    for (std::uint8_t tag = 0x50; tag < 0x57; ++tag) {
        expected.push_back(tag);
    }
    EXPECT_EQ(port_->written(), expected);
}

// On the bridge route a cursor sample leaves the host when its write completes: the writer adds
// each stamped frame's age then to the host histogram (an unstamped one, or a failed write, adds
// nothing).
TEST(SerialWriterHostTimes, AStampedCursorFrameAddsItsAgeAtCompletion) {
    serial_diag::cursor_path_histograms().reset(serial_diag::cursor_path_histograms().generation() + 1);
    vokta::testing::FakeMonotonicClock clock{std::chrono::steady_clock::time_point{} + 1h};
    const auto port = std::make_shared<ScriptedPort>();
    const auto slot = std::make_shared<PortSlot>(port);
    const std::uint64_t stream_now_us = 10'000;
    SerialWriter writer(slot, clock, nullptr, {}, [&] { return stream_now_us; });
    port->observe(writer);

    auto stamped = request_of(WriteClass::cursor, {0x40});
    stamped.request.sample_stamp = stream_now_us - 3'000;
    auto unstamped = request_of(WriteClass::cursor, {0x41});
    ASSERT_TRUE(writer.push(std::move(stamped.request)));
    ASSERT_TRUE(writer.push(std::move(unstamped.request)));
    EXPECT_TRUE(stamped.result.get());
    EXPECT_TRUE(unstamped.result.get());

    const auto host = serial_diag::cursor_path_histograms().summary(serial_diag::CursorPathHistogram::host);
    ASSERT_TRUE(host) << "the bridge route recorded no host time";
    EXPECT_EQ(host->count, 1U);
    EXPECT_DOUBLE_EQ(host->max, 3.0);
    writer.stop();
}

TEST_F(SerialWriterTest, FullQueueRefusesAfterOneSecond) {
    block_port_with(WriteClass::hid, 0);
    // Text commands stay queued while a write is in flight.
    push_nowait(WriteClass::control, 1, queue_limit(WriteClass::control));
    auto refused = std::async(std::launch::async, [&] { return writer_.enqueue_nowait(WriteClass::control, {0xFF}); });
    ASSERT_TRUE(vokta::testing::eventually([&] {
        clock_.advance(100ms);
        return ready(refused);
    }));
    EXPECT_EQ(refused.get(), std::unexpected(WriteError{WriteErrorKind::timed_out, 0, std::string(queue_full_text)}));
}

TEST_F(SerialWriterTest, StopEndsWritesInFlightFailsQueuedOnesAndJoins) {
    block_port_with(WriteClass::hid, 0);
    auto queued = request_of(WriteClass::reliable, {1});
    ASSERT_TRUE(writer_.push(std::move(queued.request)));

    writer_.stop();

    EXPECT_EQ(queued.result.get(), std::unexpected(stopped_error()));
    EXPECT_EQ(writer_.enqueue_write(WriteClass::hid, {2}), std::unexpected(stopped_error()));
    const auto calls = port_->calls();
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].thread, std::string("vokta-serial-writer").substr(0, platform::max_thread_name_bytes()));
    writer_.stop();
}


constexpr std::uint64_t report_epoch = 7;

// A bridge on the iOS profile with the phone connected, in session `report_epoch`.
std::shared_ptr<SerialLinkState> ios_session_state() {
    auto state = std::make_shared<SerialLinkState>(SteadyTime{});
    state->peer.session_epoch = report_epoch;
    state->peer.hid_connected = HidConnected::yes;
    state->peer.ios_profile = IosProfile::ios;
    return state;
}

WriteError inactive_session_error() {
    return WriteError{WriteErrorKind::not_connected, 0, std::string(inactive_ios_session_text)};
}

struct IosCheckCase {
    std::string name;
    bool open = true;
    std::uint64_t guard_epoch = report_epoch;
    HidConnected hid = HidConnected::yes;
    IosProfile profile = IosProfile::ios;
    bool release_all = false;
    bool failed = false;
    bool passes = false;
    friend void PrintTo(const IosCheckCase& c, std::ostream* out) { *out << c.name; }
};

class IosSessionCheck : public ::testing::TestWithParam<IosCheckCase> {};

TEST_P(IosSessionCheck, PassesOnlyForTheReportsOwnLiveSession) {
    const auto& c = GetParam();
    auto state = ios_session_state();
    state->open = c.open;
    state->peer.hid_connected = c.hid;
    state->peer.ios_profile = c.profile;
    const IosGuard guard{state, std::make_shared<std::atomic<bool>>(c.failed), c.guard_epoch, c.release_all};
    const auto result = check_ios_session(guard);
    if (c.passes) {
        EXPECT_TRUE(result);
    } else {
        EXPECT_EQ(result, std::unexpected(inactive_session_error()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IosSessionCheck,
    ::testing::Values(
        IosCheckCase{.name = "live_session", .passes = true},
        IosCheckCase{.name = "release_all_after_a_lost_write", .release_all = true, .failed = true, .passes = true},
        IosCheckCase{.name = "ordinary_report_after_a_lost_write", .failed = true},
        IosCheckCase{.name = "earlier_session", .guard_epoch = report_epoch - 1},
        IosCheckCase{.name = "release_all_of_an_earlier_session", .guard_epoch = report_epoch - 1, .release_all = true},
        IosCheckCase{.name = "phone_disconnected", .hid = HidConnected::no},
        IosCheckCase{.name = "phone_state_not_reported", .hid = HidConnected::not_reported},
        IosCheckCase{.name = "android_profile", .profile = IosProfile::android},
        IosCheckCase{.name = "link_closed", .open = false, .release_all = true}),
    case_names::ByName{});

class SerialWriterIos : public SerialWriterTest {
protected:
    WithCompletion ios_request(Bytes bytes) {
        auto made = request_of(WriteClass::hid, std::move(bytes));
        made.request.ios = IosGuard{state_, std::make_shared<std::atomic<bool>>(false), report_epoch, false};
        return made;
    }
    // The bridge re-enumerated on the phone: a new session.
    void end_session() {
        const std::scoped_lock lock(state_->peer_mutex);
        ++state_->peer.session_epoch;
    }
    [[nodiscard]] std::size_t writes_of(const Bytes& bytes) const {
        const auto calls = port_->calls();
        return static_cast<std::size_t>(std::ranges::count(calls, bytes, &ScriptedPort::Call::bytes));
    }

    std::shared_ptr<SerialLinkState> state_ = ios_session_state();
};

TEST_F(SerialWriterIos, WritesAnIosReportAlone) {
    block_port_with(WriteClass::hid);
    push_nowait(WriteClass::hid, 1, 1);
    auto report = ios_request({2, 3});
    ASSERT_TRUE(writer_.push(std::move(report.request)));
    push_nowait(WriteClass::hid, 4, 1);
    port_->open_gate();

    EXPECT_TRUE(report.result.get());
    ASSERT_TRUE(vokta::testing::eventually([&] { return port_->written().size() == 5; }));
    const auto calls = port_->calls();
    ASSERT_EQ(calls.size(), 4U);
    EXPECT_EQ(calls[1].bytes, Bytes{1});
    EXPECT_EQ(calls[2].bytes, (Bytes{2, 3}));
    EXPECT_EQ(calls[3].bytes, Bytes{4});
}

// Where the report is when its bridge session ends.
enum class SessionEnds : std::uint8_t { while_queued, in_the_pipeline, on_a_zero_byte_retry };

struct SessionEndCase {
    std::string name;
    SessionEnds when;
    std::size_t report_writes;  // port writes that carried the report
    friend void PrintTo(const SessionEndCase& c, std::ostream* out) { *out << c.name; }
};

class SerialWriterSessionEnd : public SerialWriterIos, public ::testing::WithParamInterface<SessionEndCase> {};

TEST_P(SerialWriterSessionEnd, FailsTheReportAloneAndTheWriterGoesOn) {
    const auto& c = GetParam();
    const Bytes report_bytes{0x10, 0x11};
    block_port_with(WriteClass::hid);
    push_nowait(WriteClass::hid, 0xA0, 1);
    auto report = ios_request(report_bytes);
    ASSERT_TRUE(writer_.push(std::move(report.request)));

    // Each write let through brings the next one to the gate.
    const auto at_gate = [&](std::size_t calls) {
        return vokta::testing::eventually([&] { return port_->calls().size() == calls && port_->waiting() == 1; });
    };
    switch (c.when) {
        case SessionEnds::while_queued: break;
        case SessionEnds::in_the_pipeline:
        // The report was taken, checked and started behind the write now at the gate.
            port_->let_through();
            ASSERT_TRUE(at_gate(2));
            break;
        case SessionEnds::on_a_zero_byte_retry:
            port_->let_through(2);
            ASSERT_TRUE(at_gate(3));
            port_->script_zeros(1);
            break;
    }
    end_session();
    port_->open_gate();

    EXPECT_EQ(report.result.get(), std::unexpected(inactive_session_error()));
    EXPECT_TRUE(writer_.enqueue_write(WriteClass::hid, {0xC0}));
    EXPECT_FALSE(writer_.stopped());
    EXPECT_EQ(writes_of(report_bytes), c.report_writes);
}

INSTANTIATE_TEST_SUITE_P(Cases, SerialWriterSessionEnd,
                         ::testing::Values(SessionEndCase{"while_queued", SessionEnds::while_queued, 0},
                                           SessionEndCase{"in_the_pipeline", SessionEnds::in_the_pipeline, 0},
                                           SessionEndCase{"on_a_zero_byte_retry", SessionEnds::on_a_zero_byte_retry,
                                                          1}),
                         case_names::ByName{});

struct TraceCase {
    std::string name;
    bool recording;
    bool port_held;  // else the link let its port go before the traced batch
    friend void PrintTo(const TraceCase& c, std::ostream* out) { *out << c.name; }
};

class SerialWriterTraces : public SerialWriterTest, public ::testing::WithParamInterface<TraceCase> {};

TEST_P(SerialWriterTraces, HandsTracedBatchesToTheRecorderOnlyWhileItRecords) {
    const auto& c = GetParam();
    sink_->on = c.recording;
    TraceContext first{};
    first.fill(1);
    TraceContext second{};
    second.fill(2);
    block_port_with(WriteClass::hid);
    ASSERT_TRUE(writer_.enqueue_nowait(WriteClass::hid, {1}, first));
    ASSERT_TRUE(writer_.enqueue_nowait(WriteClass::hid, {2}));
    auto last = request_of(WriteClass::hid, {3});
    last.request.trace = second;
    ASSERT_TRUE(writer_.push(std::move(last.request)));
    if (!c.port_held) {
        (void)slot_->take();
    }
    port_->open_gate();

    // The three went out as one batch; the write ahead of them carried no trace.
    EXPECT_EQ(last.result.get().has_value(), c.port_held);
    const auto records = sink_->records();
    if (!c.recording) {
        EXPECT_TRUE(records.empty());
        return;
    }
    ASSERT_EQ(records.size(), 1U);
    const auto& record = records[0];
    ASSERT_EQ(record.traces.size(), 2U);
    EXPECT_EQ(record.traces[0].context, first);
    EXPECT_EQ(record.traces[1].context, second);
    EXPECT_EQ(record.requests, 3U);
    EXPECT_EQ(record.bytes, 3U);
    EXPECT_EQ(record.success, c.port_held);
    EXPECT_EQ(record.completed_at.has_value(), c.port_held);
}

INSTANTIATE_TEST_SUITE_P(Cases, SerialWriterTraces,
                         ::testing::Values(TraceCase{"recording", true, true},
                                           TraceCase{"recording_a_failed_batch", true, false},
                                           TraceCase{"not_recording", false, true}),
                         case_names::ByName{});

}  // namespace
}  // namespace vokta::serial_link
