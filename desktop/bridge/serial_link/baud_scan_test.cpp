#include "desktop/bridge/serial_link/baud_scan.hpp"

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/bridge_firmware/bridge_firmware.hpp"
#include "testing/fake_clock.hpp"

namespace vokta::serial_link {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A board as the scan meets it at each speed: what it sends there, read by read. A read with
// nothing left waits out its time-out on the fake clock, so a probe's 900 ms pass at once.
struct ScannedBoard {
    vokta::testing::FakeMonotonicClock clock{SteadyTime{1h}};
    std::map<std::uint32_t, std::vector<Bytes>> sends;
    bool opens = true;
    std::vector<std::pair<std::uint32_t, Bytes>> written;

    class Port final : public platform::SerialPort {
    public:
        Port(ScannedBoard& board, std::uint32_t baud) : board_(board), baud_(baud), reads_(board.sends[baud]) {}
        platform::Result<std::size_t> read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
            if (next_ == reads_.size()) {
                board_.clock.advance(timeout);
                return 0;
            }
            const auto& chunk = reads_[next_++];
            std::ranges::copy(chunk, buffer.begin());
            board_.clock.advance(1ms);
            return chunk.size();
        }
        platform::Result<std::size_t> write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds) override {
            board_.written.emplace_back(baud_, Bytes(bytes.begin(), bytes.end()));
            return bytes.size();
        }
        platform::Result<void> flush() override { return {}; }
        platform::Result<void> set_dtr(bool) override { return {}; }
        platform::Result<void> set_rts(bool) override { return {}; }
        void cancel() override {}

    private:
        ScannedBoard& board_;
        std::uint32_t baud_;
        std::vector<Bytes> reads_;
        std::size_t next_ = 0;
    };

    LinkEnvironment environment() {
        LinkEnvironment environment;
        environment.clock = &clock;
        environment.open_port = [this](std::string_view,
                                       std::uint32_t baud) -> platform::Result<std::unique_ptr<platform::SerialPort>> {
            if (!opens) {
                return std::unexpected(platform::os_error(ENOENT));
            }
            return std::make_unique<Port>(*this, baud);
        };
        environment.port_listed = [](std::string_view name) { return name == "/dev/ttyUSB0"; };
        return environment;
    }
};

TEST(BaudScan, ASilentBoardGivesFourEmptyResultsAfterOnePingEach) {
    ScannedBoard board;
    const auto probes = baud_scan(board.environment(), "/dev/ttyUSB0");
    ASSERT_EQ(probes.size(), 4u);
    for (std::size_t i = 0; i < probes.size(); ++i) {
        EXPECT_EQ(probes[i].baud, scan_bauds[i]);
        EXPECT_EQ(probes[i].bytes, 0u);
        EXPECT_EQ(probes[i].lines, 0u);
        EXPECT_EQ(probes[i].error, std::nullopt);
        EXPECT_TRUE(probes[i].opened);
        EXPECT_TRUE(probes[i].head_hex.empty());
    }
    ASSERT_EQ(board.written.size(), 4u);
    for (const auto& [baud, bytes] : board.written) {
        EXPECT_EQ(bytes, text("PING\n")) << baud;
    }
}

TEST(BaudScan, CountsLinesAndBridgeRepliesAndKeepsEightDistinctSamples) {
    ScannedBoard board;
    board.sends[921600] = {text("VER:1.0.0\r\n"), text("VER:1.0.0\r\n")};
    std::string ten;
    for (int i = 0; i < 10; ++i) {
        ten += "rst:0x" + std::to_string(i) + " \"boot\"\r\n";
    }
    board.sends[115200] = {text(ten.substr(0, 7)), text(ten.substr(7)), text("\r\n\r\n")};

    const auto probes = baud_scan(board.environment(), "/dev/ttyUSB0");
    const auto& at_link_speed = probes[3];
    EXPECT_EQ(at_link_speed.lines, 2u);
    EXPECT_EQ(at_link_speed.firmware_lines, 2u);
    EXPECT_EQ(at_link_speed.sample, std::vector<std::string>{"\"VER:1.0.0\""});

    const auto& rom = probes[0];
    EXPECT_EQ(rom.lines, 10u);
    EXPECT_EQ(rom.firmware_lines, 0u);
    ASSERT_EQ(rom.sample.size(), scan_sample_limit);
    EXPECT_EQ(rom.sample.front(), R"("rst:0x0 \"boot\"")");
    EXPECT_EQ(rom.sample.back(), R"("rst:0x7 \"boot\"")");
    EXPECT_EQ(rom.head_ascii, ten.substr(0, 14) + ".." + ten.substr(16, 14) + "..");
}

TEST(BaudScan, NoiseGivesBytesWithoutLinesAndAThirtyTwoByteHead) {
    ScannedBoard board;
    Bytes noise;
    for (int i = 0; i < 40; ++i) {
        noise.push_back(static_cast<std::uint8_t>(i % 2 == 0 ? 0xAB : 'x'));
    }
    board.sends[230400] = {noise};
    const auto probe = baud_scan(board.environment(), "/dev/ttyUSB0")[1];
    EXPECT_EQ(probe.bytes, 40u);
    EXPECT_EQ(probe.lines, 0u);
    std::string hex;
    std::string ascii;
    for (int i = 0; i < 32; ++i) {
        hex += i == 0 ? "" : " ";
        hex += i % 2 == 0 ? "ab" : "78";
        ascii += i % 2 == 0 ? '.' : 'x';
    }
    EXPECT_EQ(probe.head_hex, hex);
    EXPECT_EQ(probe.head_ascii, ascii);
}

TEST(BaudScan, APortThatWillNotOpenGivesAnErrorAtEverySpeed) {
    ScannedBoard board;
    board.opens = false;
    for (const auto& probe : baud_scan(board.environment(), "/dev/ttyUSB0")) {
        ASSERT_TRUE(probe.error);
        EXPECT_NE(probe.error->find(std::strerror(ENOENT)), std::string::npos) << *probe.error;
        EXPECT_FALSE(probe.opened);
        EXPECT_EQ(probe.bytes, 0u);
    }
    // A name that is no serial port of this machine is never opened.
    board.opens = true;
    for (const auto& probe : baud_scan(board.environment(), "/etc/passwd")) {
        EXPECT_TRUE(probe.error);
    }
    EXPECT_TRUE(board.written.empty());
}

TEST(BaudScanOnPty, FindsTheOneSpeedTheFirmwareAnswersAt) {
    vokta::testing::bridge_firmware::FirmwareBehaviour behaviour;
    behaviour.answer_baud = 460800;
    vokta::testing::bridge_firmware::BridgeFirmware firmware(behaviour);
    auto environment = system_link_environment();
    environment.port_listed = [&](std::string_view name) { return name == firmware.port_path(); };

    const auto probes = baud_scan(environment, firmware.port_path());
    for (const auto& probe : probes) {
        EXPECT_EQ(probe.error, std::nullopt) << probe.baud;
        EXPECT_EQ(probe.firmware_lines > 0, probe.baud == 460800) << probe.baud;
    }
    EXPECT_GE(probes[2].firmware_lines, 2u);
    EXPECT_EQ(probes[2].sample.front(), "\"MAC:A1B2C3D4E5F6\"");
}

}  // namespace
}  // namespace vokta::serial_link
