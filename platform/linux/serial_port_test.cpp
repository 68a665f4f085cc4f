#include "platform/serial_port.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "platform/fault_injection.hpp"
#include "platform/linux/descriptor.hpp"
#include "platform/linux/serial_line_settings.hpp"
#include "testing/case_names.hpp"
#include "testing/eventually.hpp"

namespace vokta::platform {
namespace {

using linux_backend::UniqueFd;
using namespace std::chrono_literals;

constexpr auto await_deadline = std::chrono::seconds(10);
// For calls the test itself ends: longer than any await, so an early end is never the time-out,
// and short enough that a broken port fails the test instead of hanging it.
constexpr auto long_wait = std::chrono::seconds(30);

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

template <class T>
bool ended(std::future<T>& call) {
    return call.wait_for(await_deadline) == std::future_status::ready;
}

// Cancels until the call on the other thread has ended: a cancel reaches only a call already in
// progress, so the first ones may come too early.
template <class T>
bool cancel_until_ended(SerialPort& port, std::future<T>& call) {
    return testing::eventually(
        [&] {
            port.cancel();
            return call.wait_for(0s) == std::future_status::ready;
        },
        await_deadline);
}

// A pseudo-terminal pair: the port under test opens the terminal side, the test plays the device
// on the controlling side.
class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        int controller = -1;
        int terminal = -1;
        ASSERT_EQ(::openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0) << std::strerror(errno);
        far_end_.reset(controller);
        terminal_.reset(terminal);
        ASSERT_EQ(::fcntl(controller, F_SETFL, O_NONBLOCK), 0);
        std::array<char, PATH_MAX> name{};
        ASSERT_EQ(::ttyname_r(terminal, name.data(), name.size()), 0);
        name_ = name.data();
    }

    std::unique_ptr<SerialPort> open_port(std::uint32_t baud = 921600) {
        auto port = open_serial_port(name_, baud);
        EXPECT_TRUE(port) << port.error().text;
        return port ? std::move(*port) : nullptr;
    }

    void send(std::string_view text) {
        ASSERT_EQ(::write(far_end_.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // What the device side got, once `count` bytes are there or the deadline passed.
    std::string receive(std::size_t count) {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + await_deadline;
        while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{far_end_.get(), POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            std::array<char, 4096> chunk{};
            const ssize_t n = ::read(far_end_.get(), chunk.data(), std::min(chunk.size(), count - got.size()));
            if (n > 0) got.append(chunk.data(), static_cast<std::size_t>(n));
        }
        return got;
    }

    UniqueFd far_end_;
    UniqueFd terminal_;  // keeps the terminal side alive and reads its settings back
    std::string name_;
};

struct BaudCase {
    const char* name;
    std::uint32_t baud;
    friend void PrintTo(const BaudCase& c, std::ostream* os) { *os << c.name; }
};

class SerialPortSettingsTest : public SerialPortTest, public ::testing::WithParamInterface<BaudCase> {};

TEST_P(SerialPortSettingsTest, OpensRawEightNoneOneWithoutFlowControl) {
    // Start from a cooked line with every kind of flow control and a 7E2 frame.
    termios cooked{};
    ASSERT_EQ(::tcgetattr(terminal_.get(), &cooked), 0);
    cooked.c_iflag |= IXON | IXOFF | IXANY | ICRNL | INPCK | ISTRIP;
    cooked.c_oflag |= OPOST;
    cooked.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    cooked.c_cflag = (cooked.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB | CRTSCTS;
    cooked.c_cflag &= ~(CLOCAL | CREAD);
    ASSERT_EQ(::tcsetattr(terminal_.get(), TCSANOW, &cooked), 0);

    const auto port = open_port(GetParam().baud);
    ASSERT_NE(port, nullptr);
    const auto line = linux_backend::read_line_settings(terminal_.get());
    ASSERT_TRUE(line) << line.error().text;
    EXPECT_EQ(line->input_flags & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | PARMRK), 0U);
    EXPECT_EQ(line->output_flags & OPOST, 0U);
    EXPECT_EQ(line->local_flags & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0U);
    EXPECT_EQ(line->control_flags & CSIZE, static_cast<std::uint32_t>(CS8));
    EXPECT_EQ(line->control_flags & (PARENB | CSTOPB | CRTSCTS), 0U);
    EXPECT_EQ(line->control_flags & (CLOCAL | CREAD), static_cast<std::uint32_t>(CLOCAL | CREAD));
    EXPECT_EQ(line->output_baud, GetParam().baud);
    EXPECT_EQ(line->input_baud, GetParam().baud);
}

INSTANTIATE_TEST_SUITE_P(Rates, SerialPortSettingsTest,
                         ::testing::Values(BaudCase{"Link", 921600}, BaudCase{"Scan115200", 115200},
                                           BaudCase{"Scan230400", 230400}, BaudCase{"Scan460800", 460800},
                                           BaudCase{"Slow", 9600},
                                           // No B constant for these: the rate goes over as a number.
                                           BaudCase{"Uncoded250000", 250000}, BaudCase{"Uncoded1843200", 1843200}),
                         case_names::by_name);

TEST(SerialPortPath, NamesBecomeDevicePathsAndPathsStay) {
    EXPECT_EQ(serial_port_path("ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(serial_port_path("pts/3"), "/dev/pts/3");
    EXPECT_EQ(serial_port_path("/dev/ttyACM1"), "/dev/ttyACM1");
}

struct RefusalCase {
    const char* name;
    const char* path;  // null: the pseudo-terminal
    std::uint32_t baud;
    int code;
    friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

class SerialPortRefusalTest : public SerialPortTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SerialPortRefusalTest, FailsWithTheSystemsError) {
    const auto port = open_serial_port(GetParam().path != nullptr ? GetParam().path : name_, GetParam().baud);
    ASSERT_FALSE(port);
    EXPECT_EQ(port.error().code, GetParam().code);
    EXPECT_EQ(port.error().text, os_error(GetParam().code).text);
}

INSTANTIATE_TEST_SUITE_P(Opens, SerialPortRefusalTest,
                         ::testing::Values(RefusalCase{"Missing", "/dev/vokta-no-such-port", 921600, ENOENT},
                                           RefusalCase{"NotATerminal", "/dev/null", 921600, ENOTTY},
                                           RefusalCase{"RateZero", nullptr, 0, EINVAL}),
                         case_names::by_name);

TEST_F(SerialPortTest, IsHeldForOneOpenerAtATime) {
    auto first = open_port();
    ASSERT_NE(first, nullptr);
    const auto second = open_serial_port(name_, 921600);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().code, EBUSY);
    first.reset();
    EXPECT_NE(open_port(), nullptr);
}

// What the user is told to do follows from these: join the port's group, close the other
// program, or look at the port.
TEST_F(SerialPortTest, AnOpenFailureSaysWhichItIs) {
    const auto held = open_port();
    ASSERT_NE(held, nullptr);
    const auto second = open_serial_port(name_, 921600);
    ASSERT_FALSE(second);
    EXPECT_EQ(serial_open_cause(second.error()), SerialOpenCause::busy) << "another opener holds it";
    const auto missing = open_serial_port("/dev/vokta-no-such-port", 921600);
    ASSERT_FALSE(missing);
    EXPECT_EQ(serial_open_cause(missing.error()), SerialOpenCause::other);
    for (const int denied : {EACCES, EPERM}) {
        const ScopedFault fault(FaultOp::SerialOpen, denied, 1);
        const auto refused = open_serial_port("/dev/vokta-no-such-port", 921600);
        ASSERT_FALSE(refused);
        EXPECT_EQ(serial_open_cause(refused.error()), SerialOpenCause::permission_denied) << denied;
    }
}

TEST_F(SerialPortTest, AFailedOpenLeavesThePortFree) {
    for (const FaultOp step : {FaultOp::SerialOpen, FaultOp::SerialConfigure, FaultOp::WakeEventCreate}) {
        const ScopedFault fault(step, EIO, 1);
        const auto port = open_serial_port(name_, 921600);
        ASSERT_FALSE(port);
        EXPECT_EQ(port.error().code, EIO);
    }
    EXPECT_NE(open_port(), nullptr);
}

TEST_F(SerialPortTest, ModemLinesOfAPseudoTerminalAreRefusedClearlyAndTheOpenStands) {
    const auto port = open_port();
    ASSERT_NE(port, nullptr);
    for (const auto& result : {port->set_dtr(true), port->set_dtr(false), port->set_rts(true), port->set_rts(false)}) {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text, "Inappropriate ioctl for device (os error 25)");
    }
    send("still open");
    std::array<std::uint8_t, 32> buffer{};
    EXPECT_TRUE(port->read(buffer, long_wait));
}

TEST_F(SerialPortTest, ReadEndsOnTheFirstByte) {
    const auto port = open_port();
    ASSERT_NE(port, nullptr);
    std::array<std::uint8_t, 4096> buffer{};
    auto call = std::async(std::launch::async, [&] { return port->read(buffer, long_wait); });
    send("A");
    ASSERT_TRUE(ended(call));
    const auto got = call.get();
    ASSERT_TRUE(got) << got.error().text;
    ASSERT_EQ(*got, 1U);
    EXPECT_EQ(buffer[0], 'A');
}

TEST_F(SerialPortTest, ReadWithNothingThereTimesOutWithZeroBytes) {
    const auto port = open_port();
    ASSERT_NE(port, nullptr);
    std::array<std::uint8_t, 16> buffer{};
    for (const auto timeout : {0ms, 1ms, 20ms}) {
        const auto got = port->read(buffer, timeout);
        ASSERT_TRUE(got) << got.error().text;
        EXPECT_EQ(*got, 0U) << timeout.count() << " ms";
    }
}

TEST_F(SerialPortTest, DataLongerThanTheBufferComesInSeveralReads) {
    const auto port = open_port();
    ASSERT_NE(port, nullptr);
    const std::string sent = "0123456789abcdef";
    send(sent);
    std::string got;
    std::array<std::uint8_t, 5> buffer{};
    while (got.size() < sent.size()) {
        const auto n = port->read(buffer, long_wait);
        ASSERT_TRUE(n) << n.error().text;
        ASSERT_GE(*n, 1U);
        ASSERT_LE(*n, buffer.size());
        got.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n));
    }
    EXPECT_EQ(got, sent);
}

TEST_F(SerialPortTest, CancelEndsABlockedReadAndWriteAndNotTheCallsAfter) {
    const auto port = open_port();
    ASSERT_NE(port, nullptr);
    std::array<std::uint8_t, 64> buffer{};
    // More than the far end holds while it reads nothing, so the write blocks.
    const std::vector<std::uint8_t> flood(1 << 20, 0x55);
    auto read = std::async(std::launch::async, [&] { return port->read(buffer, long_wait); });
    auto write = std::async(std::launch::async, [&] { return port->write(flood, long_wait); });

    ASSERT_TRUE(cancel_until_ended(*port, read));
    ASSERT_TRUE(cancel_until_ended(*port, write));
    for (const auto& result : {read.get(), write.get()}) {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code, ECANCELED);
        EXPECT_EQ(result.error().text, "Operation canceled (os error 125)");
    }

    // A cancel with nothing in progress is not kept for the next calls either.
    port->cancel();
    const auto idle_read = port->read(buffer, 0ms);
    ASSERT_TRUE(idle_read) << idle_read.error().text;
    EXPECT_EQ(*idle_read, 0U);
    const auto idle_write = port->write(bytes_of("x"), 0ms);
    EXPECT_TRUE(idle_write) << idle_write.error().text;
}

TEST_F(SerialPortTest, WritesReachTheFarEndAndFlushWaitsForThem) {
    const auto port = open_port();
    ASSERT_NE(port, nullptr);
    const auto written = port->write(bytes_of("PING\n"), 20ms);
    ASSERT_TRUE(written) << written.error().text;
    EXPECT_EQ(*written, 5U);
    const auto flushed = port->flush();
    EXPECT_TRUE(flushed) << flushed.error().text;
    EXPECT_EQ(receive(5), "PING\n");
}

TEST_F(SerialPortTest, AWriteThatTimesOutReportsWhatThePortTook) {
    const auto port = open_port();
    ASSERT_NE(port, nullptr);
    std::vector<std::uint8_t> flood(1 << 16);
    for (std::size_t i = 0; i < flood.size(); ++i) flood[i] = static_cast<std::uint8_t>(i % 251);

    // The far end reads nothing, so sooner or later the port takes nothing more in the time.
    std::string taken;
    bool took_nothing = false;
    for (int attempt = 0; attempt < 64 && !took_nothing; ++attempt) {
        const auto n = port->write(flood, 5ms);
        ASSERT_TRUE(n) << n.error().text;
        ASSERT_LT(*n, flood.size());
        taken.append(flood.begin(), flood.begin() + static_cast<std::ptrdiff_t>(*n));
        took_nothing = *n == 0;
    }
    EXPECT_TRUE(took_nothing);
    EXPECT_EQ(receive(taken.size()), taken);
}

TEST_F(SerialPortTest, AHungUpDeviceFailsReadsAndWritesInsteadOfTimingOut) {
    const auto port = open_port();
    ASSERT_NE(port, nullptr);
    far_end_.reset();
    std::array<std::uint8_t, 16> buffer{};
    const auto read = port->read(buffer, long_wait);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().code, EIO);
    const auto written = port->write(bytes_of("x"), long_wait);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, EIO);
    EXPECT_TRUE(serial_device_gone(read.error()));
    EXPECT_FALSE(serial_device_gone(os_error(ECANCELED))) << "a cancelled call is no lost device";
}

TEST_F(SerialPortTest, InjectedFaultsFailEachCall) {
    const auto port = open_port();
    ASSERT_NE(port, nullptr);
    std::array<std::uint8_t, 16> buffer{};
    const auto error_of = [](const auto& result) { return result ? 0 : result.error().code; };
    const std::array<std::pair<FaultOp, std::function<int()>>, 4> calls{{
        {FaultOp::SerialRead, [&] { return error_of(port->read(buffer, 0ms)); }},
        {FaultOp::SerialWrite, [&] { return error_of(port->write(bytes_of("x"), 0ms)); }},
        {FaultOp::SerialFlush, [&] { return error_of(port->flush()); }},
        {FaultOp::SerialModemLines, [&] { return error_of(port->set_dtr(false)); }},
    }};
    for (const auto& [op, call] : calls) {
        const ScopedFault fault(op, EPIPE, 1);
        EXPECT_EQ(call(), EPIPE) << static_cast<int>(op);
        EXPECT_EQ(fault.hits(), 1);
    }
}

}  // namespace
}  // namespace vokta::platform
