#include "desktop/bridge/serial_link/reader.hpp"

#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log/testing.hpp"
#include "desktop/bridge/app_link/app_link_frame.hpp"
#include "desktop/bridge/serial_link/firmware_load.hpp"
#include "desktop/bridge/serial_link/log_target.hpp"
#include "desktop/bridge/serial_link/testing/scripted_port.hpp"
#include "platform/environment.hpp"
#include "platform/thread_name.hpp"
#include "testing/bridge_firmware/bridge_firmware.hpp"
#include "testing/case_names.hpp"
#include "testing/eventually.hpp"
#include "testing/fake_clock.hpp"

namespace vokta::serial_link {
namespace {

using namespace std::chrono_literals;
using serial_link::testing::ScriptedPort;
using ReadStep = ScriptedPort::ReadStep;

constexpr std::string_view test_port = "ttyVOKTA0";
constexpr std::string_view read_failed = "serial link read failed";
constexpr std::string_view idle_sleep_warning =
    "B0-1 experiment active: serial reader parks between reads. Diagnostic build behaviour — unset "
    "VOKTA_SERIAL_READER_IDLE_SLEEP_MS";
// Long enough for any machine; a wait that needs it has failed.
constexpr auto patience = 20s;

const ReadStep failure = ScriptedPort::Failure{};
const ReadStep time_out = ScriptedPort::TimeOut{};

std::vector<ReadStep> repeated(const ReadStep& step, std::size_t times) { return std::vector<ReadStep>(times, step); }

std::vector<ReadStep> joined(std::initializer_list<std::vector<ReadStep>> parts) {
    std::vector<ReadStep> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The consecutive-failure counts the reader's warnings named, in order.
std::vector<std::string> failure_warnings(const log::testing::CapturedLog& log) {
    std::vector<std::string> messages;
    for (const auto& event : log.events()) {
        if (event.message.starts_with(read_failed)) {
            EXPECT_EQ(event.level, log::Level::Warn);
            EXPECT_EQ(event.target, log_target);
            EXPECT_EQ(event.field("port"), std::string(test_port));
            messages.push_back(event.message);
        }
    }
    return messages;
}

std::string failure_text(int count) {
    return std::string(read_failed) + " (" + std::to_string(count) + "): " + platform::os_error(EIO).text;
}

// Ends a reader as its link does: the stop flag, then cancels until its read ends.
void stop_and_join(std::optional<std::thread>& reader, std::atomic<bool>& stop, platform::SerialPort& port,
                   const SerialLinkState& state) {
    if (!reader || !reader->joinable()) {
        return;
    }
    stop.store(true);
    // A cancel only reaches a read in progress; the reader may be between two.
    (void)vokta::testing::eventually(
        [&] {
            port.cancel();
            return !state.open.load();
        },
        patience);
    reader->join();
}

// A reader over a scripted port, the link state it fills and the stop flag that ends it.
class ReaderTest : public ::testing::Test {
protected:
    ~ReaderTest() override { stop_reader(); }

    void start() {
        reader_ = spawn_reader(std::string(test_port), port_, state_, stop_, clock_);
        ASSERT_TRUE(reader_.has_value());
    }

    void run(std::vector<ReadStep> steps) {
        port_->script_reads(std::move(steps));
        if (!reader_) {
            start();
        }
    }

    // Every scripted step was read and what it brought was handed on.
    [[nodiscard]] bool drained() const {
        return vokta::testing::eventually([&] { return port_->reads_drained(); }, patience);
    }
    [[nodiscard]] bool ended() const {
        return vokta::testing::eventually([&] { return !state_->open.load(); }, patience);
    }

    void stop_reader() { stop_and_join(reader_, *stop_, *port_, *state_); }

    log::testing::CapturedLog log_;
    vokta::testing::FakeMonotonicClock clock_{std::chrono::steady_clock::time_point{} + 1h};
    std::shared_ptr<ScriptedPort> port_ = std::make_shared<ScriptedPort>();
    std::shared_ptr<SerialLinkState> state_ = std::make_shared<SerialLinkState>(clock_.now());
    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
    std::optional<std::thread> reader_;
};

struct FailureCase {
    std::string name;
    std::vector<ReadStep> steps;
    bool ends = false;
    std::vector<int> counts;  // in the warnings, in order
    friend void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }
};

class ReaderFailures : public ReaderTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ReaderFailures, CountsConsecutiveFailedReads) {
    const auto& c = GetParam();
    run(c.steps);
    if (c.ends) {
        ASSERT_TRUE(ended());
        // The fifth failure is the last read.
        EXPECT_EQ(port_->read_calls().size(), c.steps.size());
    } else {
        ASSERT_TRUE(drained());
        EXPECT_TRUE(state_->open.load());
    }
    std::vector<std::string> expected;
    for (const int count : c.counts) {
        expected.push_back(failure_text(count));
    }
    EXPECT_EQ(failure_warnings(log_), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderFailures,
    ::testing::Values(FailureCase{"time_outs_never_count", repeated(time_out, 12), false, {}},
                      FailureCase{"five_failures_end_the_reader", repeated(failure, 5), true, {1, 2, 3, 4, 5}},
                      FailureCase{"time_outs_leave_the_count_as_it_is",
                                  joined({repeated(failure, 4), repeated(time_out, 3), {failure}}),
                                  true,
                                  {1, 2, 3, 4, 5}},
                      FailureCase{"data_resets_the_count",
                                  joined({repeated(failure, 4), {ScriptedPort::text("x")}, repeated(failure, 4)}),
                                  false,
                                  {1, 2, 3, 4, 1, 2, 3, 4}},
                      FailureCase{"after_data_five_more_end_it",
                                  joined({repeated(failure, 4), {ScriptedPort::text("x")}, repeated(failure, 5)}),
                                  true,
                                  {1, 2, 3, 4, 1, 2, 3, 4, 5}}),
    case_names::ByName{});

TEST_F(ReaderTest, ReadsUpTo4096BytesWithTheOneSecondTimeOutOnItsOwnThread) {
    run({time_out});
    ASSERT_TRUE(drained());
    const auto reads = port_->read_calls();
    ASSERT_GE(reads.size(), 2U);
    for (const auto& read : reads) {
        EXPECT_EQ(read.capacity, 4096U);
        EXPECT_EQ(read.timeout, 1000ms);
        EXPECT_EQ(read.thread, std::string("vokta-serial-link").substr(0, platform::max_thread_name_bytes()));
    }
}

TEST_F(ReaderTest, EndingWakesAFrameReceiver) {
    start();
    std::atomic<bool> receiving{false};
    auto received = std::async(std::launch::async, [&] {
        receiving.store(true);
        // Well past the wait below: only the reader's wake ends it in time.
        return state_->frames.receive(2 * patience);
    });
    ASSERT_TRUE(vokta::testing::eventually([&] { return receiving.load(); }));
    // The pauses between the failures give the receiver ample time to go to sleep.
    port_->script_reads(repeated(failure, max_consecutive_read_failures));

    ASSERT_EQ(received.wait_for(patience), std::future_status::ready);
    EXPECT_EQ(received.get(), std::nullopt);
    EXPECT_FALSE(state_->open.load());
}

TEST_F(ReaderTest, StoppedReaderEndsWithoutCountingTheCancelledRead) {
    run({ScriptedPort::text("x")});
    ASSERT_TRUE(drained());
    stop_reader();
    EXPECT_FALSE(state_->open.load());
    EXPECT_EQ(failure_warnings(log_), std::vector<std::string>{});
}

struct IdleSleepCase {
    std::string name;
    std::optional<std::string> value;
    std::optional<std::chrono::milliseconds> expected;
    friend void PrintTo(const IdleSleepCase& c, std::ostream* out) { *out << c.name; }
};

class ReaderIdleSleep : public ReaderTest, public ::testing::WithParamInterface<IdleSleepCase> {
protected:
    ReaderIdleSleep() {
        auto variables = std::make_shared<platform::MapEnvironment>();
        if (GetParam().value) {
            variables->set(std::string(reader_idle_sleep_variable), *GetParam().value);
        }
        environment_.emplace(std::move(variables));
    }
    ~ReaderIdleSleep() override {
        stop_reader();
        environment_.reset();
    }

    std::optional<platform::ScopedEnvironment> environment_;
};

TEST_P(ReaderIdleSleep, ParksOnlyForExactlyFifty) {
    const auto& c = GetParam();
    EXPECT_EQ(reader_idle_sleep(), c.expected);

    run(repeated(time_out, 3));
    ASSERT_TRUE(drained());
    const auto warnings = log_.find_all(idle_sleep_warning);
    ASSERT_EQ(warnings.size(), c.expected ? 1U : 0U) << log::testing::describe(log_.events());
    if (c.expected) {
        EXPECT_EQ(warnings[0].level, log::Level::Warn);
        EXPECT_EQ(warnings[0].field("port"), std::string(test_port));
        EXPECT_EQ(warnings[0].field("ms"), "50");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReaderIdleSleep,
                         ::testing::Values(IdleSleepCase{"fifty", "50", 50ms}, IdleSleepCase{"plus_fifty", "+50", 50ms},
                                           IdleSleepCase{"fifty_in_white_space", " 50 ", 50ms},
                                           IdleSleepCase{"fifty_in_tab_and_line_end", "\t50\n", 50ms},
                                           IdleSleepCase{"forty_nine", "49", std::nullopt},
                                           IdleSleepCase{"fifty_one", "51", std::nullopt},
                                           IdleSleepCase{"minus_fifty", "-50", std::nullopt},
                                           IdleSleepCase{"fifty_with_a_unit", "50ms", std::nullopt},
                                           IdleSleepCase{"not_a_number", "abc", std::nullopt},
                                           IdleSleepCase{"empty", "", std::nullopt},
                                           IdleSleepCase{"not_utf8", "50\xFF", std::nullopt},
                                           IdleSleepCase{"unset", std::nullopt, std::nullopt}),
                         case_names::ByName{});

TEST_F(ReaderTest, LinesReachEverySubscriberStillListening) {
    auto kept = state_->subscribers.subscribe();
    std::optional<LineReceiver> dropped = state_->subscribers.subscribe();
    dropped.reset();

    run({ScriptedPort::text("HELLO\r\nWOR"), ScriptedPort::text("LD\n")});
    EXPECT_EQ(kept.next(patience), "HELLO");
    EXPECT_EQ(kept.next(patience), "WORLD");
    ASSERT_TRUE(drained());
    EXPECT_EQ(state_->subscribers.count(), 1U);
    EXPECT_EQ(state_->lines_received.load(), 2U);
}

TEST_F(ReaderTest, UsbDiagnosticLinesAreLoggedTrimmed) {
    run({ScriptedPort::text("USBSTATE:configured  \r\nWARN:ep stall\r\nNOTE:quiet\r\n")});
    ASSERT_TRUE(drained());
    const auto events = log_.find_all("esp32 USB diagnostic");
    ASSERT_EQ(events.size(), 2U) << log::testing::describe(log_.events());
    EXPECT_EQ(events[0].level, log::Level::Info);
    EXPECT_EQ(events[0].field("port"), std::string(test_port));
    EXPECT_EQ(events[0].field("diagnostic"), "USBSTATE:configured");
    EXPECT_EQ(events[1].field("diagnostic"), "WARN:ep stall");
    EXPECT_EQ(state_->lines_received.load(), 3U);
}

TEST_F(ReaderTest, HandshakeLinesCommitAtTheClocksTime) {
    clock_.advance(5s);
    run({ScriptedPort::text("MAC:a1b2c3d4e5f6\r\nVER:2.1\r\nHANDSHAKE:vokta-4\r\n")});
    ASSERT_TRUE(drained());
    const auto peer = state_->peer_status();
    EXPECT_EQ(peer.mac, "A1B2C3D4E5F6");
    EXPECT_EQ(peer.version, "2.1");
    EXPECT_EQ(peer.fw_proto, 4U);
    EXPECT_EQ(peer.updated_at, clock_.now());
}

TEST_F(ReaderTest, FullFrameQueueDropsTheOldest) {
    std::vector<std::uint8_t> stream;
    for (std::size_t i = 0; i <= frame_queue_limit; ++i) {
        const app_link::AppLinkFrame probe{app_link::frame_type::probe, 0, {static_cast<std::uint8_t>(i)}};
        const auto bytes = probe.encode();
        stream.insert(stream.end(), bytes.begin(), bytes.end());
    }
    run({stream});
    ASSERT_TRUE(drained());
    ASSERT_EQ(state_->frames.size(), frame_queue_limit);
    const auto oldest = state_->frames.receive(0ns);
    ASSERT_TRUE(oldest.has_value());
    EXPECT_EQ(*oldest, (app_link::AppLinkFrame{app_link::frame_type::probe, 0, {1}}.encode()));
}

TEST_F(ReaderTest, RawCaptureShowsTheFirstBytes) {
    run({ScriptedPort::text("OK\r\n")});
    ASSERT_TRUE(drained());
    EXPECT_EQ(state_->raw_receive_preview(), (RawReceivePreview{"4f 4b 0d 0a", "OK..", 4, 1}));
}

// The reader on a pseudo-terminal with the bridge firmware on its far side.
class ReaderOnBridge : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = platform::open_serial_port(firmware_.port_path(), 921600);
        ASSERT_TRUE(opened.has_value()) << opened.error().text;
        port_ = std::move(*opened);
        reader_ = spawn_reader(firmware_.port_path(), port_, state_, stop_, platform::system_monotonic_clock());
        ASSERT_TRUE(reader_.has_value());
    }

    void TearDown() override { stop_and_join(reader_, *stop_, *port_, *state_); }

    std::vector<std::string> lines(std::size_t count) {
        std::vector<std::string> got;
        while (got.size() < count) {
            auto line = lines_.next(patience);
            if (!line) {
                break;
            }
            got.push_back(std::move(*line));
        }
        return got;
    }

    vokta::testing::bridge_firmware::BridgeFirmware firmware_;
    std::shared_ptr<platform::SerialPort> port_;
    std::shared_ptr<SerialLinkState> state_ = std::make_shared<SerialLinkState>(std::chrono::steady_clock::now());
    LineReceiver lines_ = state_->subscribers.subscribe();
    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
    std::optional<std::thread> reader_;
};

namespace fw = vokta::testing::bridge_firmware;

TEST_F(ReaderOnBridge, JoinsLinesAndFramesSplitAcrossReads) {
    firmware_.split_writes(4);
    firmware_.send_line("OK:APPLINK");
    const auto frame = firmware_.send_frame(fw::AppLinkFrame{1, 3, {'h', 'e', 'l', 'l', 'o'}});
    firmware_.send_line("DONE");

    EXPECT_EQ(lines(2), (std::vector<std::string>{"OK:APPLINK", "DONE"}));
    EXPECT_EQ(state_->frames.receive(patience), frame);
    // Each piece was read before the next was written.
    EXPECT_TRUE(vokta::testing::eventually([&] { return firmware_.uplink_writes() == 12; }, patience));
}

TEST_F(ReaderOnBridge, NoiseBeforeALineIsDropped) {
    const auto noise = firmware_.send_noise(300, 7);
    const auto line = firmware_.send_line("VER:2.0");

    EXPECT_EQ(lines(1), std::vector<std::string>{"VER:2.0"});
    EXPECT_EQ(state_->raw_receive_preview().bytes_received, noise.size() + line.size());
}

TEST_F(ReaderOnBridge, FramesWithABadCrcAreDroppedAndGoodOnesQueued) {
    firmware_.send_frame(fw::AppLinkFrame{2, 0, std::vector<std::uint8_t>(12, 1)}, fw::FrameCrc::Bad);
    const auto good = firmware_.send_frame(fw::AppLinkFrame{2, 0, std::vector<std::uint8_t>(12, 2)});
    firmware_.send_frame(fw::AppLinkFrame{1, 1, {'x'}}, fw::FrameCrc::Bad);
    firmware_.send_line("END");

    // Items are handed on in stream order: with the line in, every frame before it is queued.
    EXPECT_EQ(lines(1), std::vector<std::string>{"END"});
    ASSERT_EQ(state_->frames.size(), 1U);
    EXPECT_EQ(state_->frames.receive(0ns), good);
}

TEST_F(ReaderOnBridge, HandshakeAfterPingCommitsThePeerStatus) {
    const std::string ping = "PING\n";
    ASSERT_EQ(port_->write(std::span(reinterpret_cast<const std::uint8_t*>(ping.data()), ping.size()), 1s),
              ping.size());
    // "HID ready" follows the handshake.
    ASSERT_TRUE(
        vokta::testing::eventually([&] { return state_->peer_status().hid_connected == HidConnected::yes; }, patience));

    const auto peer = state_->peer_status();
    const fw::Identity identity;
    EXPECT_EQ(peer.mac, identity.board_id);
    EXPECT_EQ(peer.name, (BridgeName{identity.manufacturer, identity.product}));
    EXPECT_EQ(peer.version, identity.version);
    EXPECT_EQ(peer.fw_proto, identity.protocol);
    EXPECT_EQ(peer.ios_profile, IosProfile::android);
    EXPECT_EQ(peer.handshake_seq, 1U);
    EXPECT_EQ(peer.session_epoch, 1U);
}

TEST_F(ReaderOnBridge, FirmwareLoadLinesDriveTheTouchMoveClamp) {
    // A baseline, three windows with new drops, then three clean ones.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> windows{{0, 500},  {4, 500},  {9, 500}, {15, 250},
                                                                       {15, 250}, {15, 250}, {15, 500}};
    for (const auto& [vdrop, cadence] : windows) {
        fw::LoadReport report;
        report.vdrop = vdrop;
        report.hwater = 3;
        firmware_.send_load(report);
        firmware_.send_line("MARK");
        ASSERT_EQ(lines(2).back(), "MARK");
        EXPECT_EQ(state_->touch_cadence_hz, cadence) << "vdrop " << vdrop;
    }
    const auto stats = firmware_load_snapshot(*state_, platform::system_monotonic_clock().now());
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->vendor_drops, 15U);
    EXPECT_EQ(stats->hid_a_water, 3U);
    EXPECT_TRUE(stats->line.starts_with("LOAD: "));
}

}  // namespace
}  // namespace vokta::serial_link
