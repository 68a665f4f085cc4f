// The bridge firmware double against a plain termios host on the slave side of its pseudo-terminal.
#include "testing/bridge_firmware/bridge_firmware.hpp"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "testing/bridge_firmware/wire_test_support.hpp"
#include "testing/case_names.hpp"
#include "testing/eventually.hpp"

namespace vokta::testing::bridge_firmware {
namespace {

using namespace std::chrono_literals;
using namespace wire_test_support;

const std::string default_identification =
    "MAC:A1B2C3D4E5F6\r\nNAME:|Vokta\r\nVER:1.0.0\r\nPROFILE:android\r\nHANDSHAKE:vokta-5\r\nHID ready\r\n";

speed_t speed_constant(std::uint32_t baud) {
    switch (baud) {
        case 115200: return B115200;
        case 230400: return B230400;
        case 460800: return B460800;
        case 921600: return B921600;
        default: return B9600;
    }
}

// The desktop's side of the line, as plainly as a serial port can be driven.
class HostPort {
public:
    HostPort(const std::string& path, std::uint32_t baud) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {
        EXPECT_GE(fd_, 0) << path;
        set_baud(baud);
    }
    ~HostPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    HostPort(const HostPort&) = delete;
    HostPort& operator=(const HostPort&) = delete;

    void set_baud(std::uint32_t baud) {
        termios settings{};
        ASSERT_EQ(::tcgetattr(fd_, &settings), 0);
        ::cfmakeraw(&settings);
        ::cfsetspeed(&settings, speed_constant(baud));
        ASSERT_EQ(::tcsetattr(fd_, TCSANOW, &settings), 0);
    }

    void write(std::span<const std::uint8_t> bytes) {
        ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void write(std::string_view text) { write(bytes_of(text)); }

    // What one read gives once something is there; empty when nothing came before the time-out.
    Bytes read_some(std::chrono::milliseconds timeout = 5s) {
        pollfd fd{fd_, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) return {};
        Bytes bytes(4096);
        const auto got = ::read(fd_, bytes.data(), bytes.size());
        bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return bytes;
    }

    Bytes read_exactly(std::size_t count, std::chrono::milliseconds timeout = 5s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        Bytes bytes;
        while (bytes.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            if (left <= 0ms) break;
            const auto more = read_some(left);
            bytes.insert(bytes.end(), more.begin(), more.end());
        }
        return bytes;
    }

    std::string read_text(std::size_t count) {
        const auto bytes = read_exactly(count);
        return {bytes.begin(), bytes.end()};
    }

    bool nothing_waiting() {
        pollfd fd{fd_, POLLIN, 0};
        return ::poll(&fd, 1, 0) == 0;
    }

private:
    int fd_;
};

template <class Change>
FirmwareBehaviour behaving(Change change) {
    FirmwareBehaviour behaviour;
    change(behaviour);
    return behaviour;
}

// A firmware and a host port on its slave side; the host talks at the firmware's own speed
// unless the test says otherwise.
class BridgeFirmwareTest : public ::testing::Test {
protected:
    void start(FirmwareBehaviour behaviour = {}, std::uint32_t host_baud = 921600) {
        firmware = std::make_unique<BridgeFirmware>(std::move(behaviour));
        host = std::make_unique<HostPort>(firmware->port_path(), host_baud);
    }

    // Until the firmware has taken `count` commands: it answers each before listing it.
    bool taken(std::size_t count) const {
        return eventually([&] { return firmware->commands().size() >= count; });
    }

    std::unique_ptr<BridgeFirmware> firmware;
    std::unique_ptr<HostPort> host;
};

struct IdentificationCase {
    std::string name;
    FirmwareBehaviour behaviour;
    std::string lines;
};

const FirmwareBehaviour ios_waiting = behaving([](FirmwareBehaviour& b) {
    b.identity = {"00AABBCCDDEE", "Acme", "Pad", "2.3.4-rc1", Profile::Ios, 5};
    b.hid = HidState::Waiting;
});
const FirmwareBehaviour before_profiles = behaving([](FirmwareBehaviour& b) {
    b.identity.profile = std::nullopt;
    b.identity.protocol = 3;
});

class Identification : public BridgeFirmwareTest, public ::testing::WithParamInterface<IdentificationCase> {};

TEST_P(Identification, PingIsAnsweredWithTheIdentificationLinesAndTheHidState) {
    start(GetParam().behaviour);
    host->write("PING\n");
    EXPECT_EQ(host->read_text(GetParam().lines.size()), GetParam().lines);
    // Nothing else came between the answer and the next one.
    host->write("GET_NAME\n");
    const auto& id = GetParam().behaviour.identity;
    const std::string name = "NAME:" + id.manufacturer + "|" + id.product + "\r\n";
    EXPECT_EQ(host->read_text(name.size()), name);
}

INSTANTIATE_TEST_SUITE_P(
    Firmware, Identification,
    ::testing::Values(IdentificationCase{"android_ready", {}, default_identification},
                      IdentificationCase{"ios_waiting", ios_waiting,
                                         "MAC:00AABBCCDDEE\r\nNAME:Acme|Pad\r\nVER:2.3.4-rc1\r\nPROFILE:ios\r\n"
                                         "HANDSHAKE:vokta-5\r\nhid waiting\r\n"},
                      IdentificationCase{
                          "firmware_before_profiles", before_profiles,
                          "MAC:A1B2C3D4E5F6\r\nNAME:|Vokta\r\nVER:1.0.0\r\nHANDSHAKE:vokta-3\r\nHID ready\r\n"}),
    case_names::by_name);

struct CommandCase {
    std::string name;
    std::string command;
    std::string reply;
    std::uint32_t protocol = 5;
    bool store_fails = false;
};

class CommandReplies : public BridgeFirmwareTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandReplies, AnswerTheCommandWithOneLine) {
    const auto& c = GetParam();
    start(behaving([&](FirmwareBehaviour& b) {
        b.identity.protocol = c.protocol;
        b.store_fails = c.store_fails;
    }));
    host->write(c.command + "\n");
    EXPECT_EQ(host->read_text(c.reply.size() + 2), c.reply + "\r\n");
    EXPECT_EQ(firmware->identity().product, "Vokta");  // no failed command changed a setting
}

INSTANTIATE_TEST_SUITE_P(
    Firmware, CommandReplies,
    ::testing::Values(CommandCase{"enable_applink", "ENABLE_APPLINK", "OK:APPLINK"},
                      CommandCase{"applink_before_protocol_3", "ENABLE_APPLINK", "ERR:UNKNOWN_COMMAND", 2},
                      CommandCase{"get_name", "GET_NAME", "NAME:|Vokta"},
                      CommandCase{"name_without_bar", "SET_NAME:Acme", "ERR:NAME_INVALID"},
                      CommandCase{"name_with_two_bars", "SET_NAME:A|B|C", "ERR:NAME_INVALID"},
                      CommandCase{"name_without_product", "SET_NAME:Acme|", "ERR:NAME_INVALID"},
                      CommandCase{"name_part_of_25", "SET_NAME:Acme|" + std::string(25, 'p'), "ERR:NAME_INVALID"},
                      CommandCase{"name_not_stored", "SET_NAME:Acme|Pad", "ERR:NAME_STORE_FAILED", 5, true},
                      CommandCase{"naming_before_protocol_2", "SET_NAME:Acme|Pad", "ERR:UNKNOWN_COMMAND", 1},
                      CommandCase{"profile_in_capitals", "SET_PROFILE:IOS", "ERR:PROFILE_INVALID"},
                      CommandCase{"profile_not_stored", "SET_PROFILE:ios", "ERR:PROFILE_STORE_FAILED", 5, true},
                      CommandCase{"profile_before_protocol_5", "SET_PROFILE:ios", "ERR:UNKNOWN_COMMAND", 4},
                      CommandCase{"ping_with_carriage_return", "PING\r", "ERR:UNKNOWN_COMMAND"},
                      CommandCase{"line_past_the_buffer", std::string(129, 'A'), "ERR:LINE_TOO_LONG"}),
    case_names::by_name);

struct ChangeCase {
    std::string name;
    std::string command;
    std::string lines;
};

class SettingChanges : public BridgeFirmwareTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(SettingChanges, AreAcknowledgedAndTheBoardComesBackUnderTheNewSetting) {
    start();
    host->write(GetParam().command + "\n");
    EXPECT_EQ(host->read_text(GetParam().lines.size()), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Firmware, SettingChanges,
    ::testing::Values(ChangeCase{"name", "SET_NAME:Acme|Pad",
                                 "OK:NAME_SET\r\nhid waiting\r\nMAC:A1B2C3D4E5F6\r\nNAME:Acme|Pad\r\nVER:1.0.0\r\n"
                                 "PROFILE:android\r\nHANDSHAKE:vokta-5\r\nHID ready\r\n"},
                      ChangeCase{"profile", "SET_PROFILE:ios",
                                 "OK:PROFILE_SET\r\nhid waiting\r\nMAC:A1B2C3D4E5F6\r\nNAME:|Vokta\r\nVER:1.0.0\r\n"
                                 "PROFILE:ios\r\nHANDSHAKE:vokta-5\r\nHID ready\r\n"}),
    case_names::by_name);

TEST_F(BridgeFirmwareTest, EnableApplinkSwitchesTheAppLinkOn) {
    start();
    EXPECT_FALSE(firmware->app_link_enabled());
    host->write("ENABLE_APPLINK\n");
    EXPECT_EQ(host->read_text(12), "OK:APPLINK\r\n");
    EXPECT_TRUE(firmware->app_link_enabled());
}

TEST_F(BridgeFirmwareTest, ThePhoneAppAnswersProbesOnlyInAppLinkMode) {
    start(behaving([](FirmwareBehaviour& b) { b.phone_answers_probes = true; }));
    host->write(joined({{0xF4, 0x20, 0x08}, probe_frame}));
    ASSERT_TRUE(eventually([&] { return firmware->envelopes().size() == 1; }));
    host->write("ENABLE_APPLINK\n");
    EXPECT_EQ(host->read_text(12), "OK:APPLINK\r\n") << "the probe before app-link mode went unanswered";
    host->write(joined({{0xF4, 0x20, 0x08}, probe_frame}));
    EXPECT_EQ(host->read_exactly(probe_frame.size()), probe_frame);
}

TEST_F(BridgeFirmwareTest, AFirmwareThatIgnoresApplinkLeavesItUnanswered) {
    start(behaving([](FirmwareBehaviour& b) { b.ignores_applink = true; }));
    host->write("ENABLE_APPLINK\nGET_NAME\n");
    EXPECT_EQ(host->read_text(13), "NAME:|Vokta\r\n");
    EXPECT_FALSE(firmware->app_link_enabled());
}

TEST_F(BridgeFirmwareTest, ScriptedAnswersReplaceTheFirmwaresOwnAndStoreNothing) {
    start(behaving([](FirmwareBehaviour& b) {
        b.scripted_answers = {
            {"SET_NAME:", {"OK:NAME_SET", "MAC:00AABBCCDDEE"}}, {"SET_", {"ERR:SOMETHING"}}, {"PING", {}}};
    }));
    host->write("PING\nSET_NAME:Acme|Pad\nSET_PROFILE:ios\nGET_NAME\n");
    const std::string expected = "OK:NAME_SET\r\nMAC:00AABBCCDDEE\r\nERR:SOMETHING\r\nNAME:|Vokta\r\n";
    EXPECT_EQ(host->read_text(expected.size()), expected);
    ASSERT_TRUE(taken(4));
    EXPECT_EQ(firmware->identity().product, "Vokta");
    EXPECT_EQ(firmware->identity().profile, Profile::Android);
}

TEST_F(BridgeFirmwareTest, ReenumerationSendsTheIdentificationAgainAfterTheHidState) {
    start();
    firmware->set_hid_state(HidState::Waiting);
    firmware->reenumerate();
    const std::string expected = "hid waiting\r\nhid waiting\r\n" +
                                 default_identification.substr(0, default_identification.size() - 11) +
                                 "hid waiting\r\n";
    EXPECT_EQ(host->read_text(expected.size()), expected);
}

TEST_F(BridgeFirmwareTest, EnvelopesAreDecodedAndRecordedInOrder) {
    start();
    const Bytes keyboard{0x02, 0, 0x04, 0, 0, 0, 0, 0};
    const Bytes touch{0x01, 0x00, 0x00, 0x40, 0, 0, 0x00, 0x20, 0, 0, 0x01};
    const Bytes bad_frame = encode_frame({2, 0, Bytes(8, 0)}, FrameCrc::Bad);
    host->write(joined({{0xF4, 0x01, 0x08}, keyboard, {0xF4, 0x20, 0x08}, probe_frame}));
    host->write("PING\n");
    host->write(
        joined({{0xF4, 0x03, 0x0B}, touch, {0xF4, 0x21, 0x10}, zero_cursor_frame, {0xF4, 0x20, 0x10}, bad_frame}));
    ASSERT_TRUE(eventually([&] { return firmware->envelopes().size() == 5; }));

    const auto reports = firmware->hid_reports();
    ASSERT_EQ(reports.size(), 2U);
    EXPECT_EQ(reports[0].kind, 1);
    EXPECT_EQ(reports[0].report, keyboard);
    EXPECT_EQ(reports[1].kind, 3);
    EXPECT_EQ(reports[1].report, touch);

    const auto frames = firmware->app_link_frames();
    ASSERT_EQ(frames.size(), 3U);
    EXPECT_EQ(frames[0].envelope_kind, 0x20);
    EXPECT_EQ(frames[0].frame, (AppLinkFrame{0x7F, 0, {}}));
    EXPECT_EQ(frames[1].envelope_kind, 0x21);
    EXPECT_EQ(frames[1].frame, (AppLinkFrame{2, 0, Bytes(8, 0)}));
    EXPECT_EQ(frames[2].bytes, bad_frame);
    EXPECT_EQ(frames[2].frame, std::nullopt);

    const auto commands = firmware->commands();
    ASSERT_EQ(commands.size(), 1U);
    EXPECT_EQ(commands[0].text, "PING");
    EXPECT_EQ(host->read_text(default_identification.size()), default_identification);
}

TEST_F(BridgeFirmwareTest, EachEnvelopeIsStampedWhenTheFirmwareReadIt) {
    start();
    const Bytes report{0x02, 0, 0x04, 0, 0, 0, 0, 0};
    host->write(joined({{0xF4, 0x01, 0x08}, report}));
    ASSERT_TRUE(eventually([&] { return firmware->envelopes().size() == 1; }));
    const auto between = std::chrono::steady_clock::now();
    host->write(joined({{0xF4, 0x01, 0x08}, report}));
    ASSERT_TRUE(eventually([&] { return firmware->envelopes().size() == 2; }));
    const auto arrivals = firmware->envelope_arrivals();
    ASSERT_EQ(arrivals.size(), 2U);
    EXPECT_LE(arrivals[0], between);
    EXPECT_GE(arrivals[1], between);
}

TEST_F(BridgeFirmwareTest, UplinkFramesArriveByteForByte) {
    start();
    EXPECT_EQ(firmware->send_frame({0x7F, 0, {}}), probe_frame);
    EXPECT_EQ(host->read_exactly(probe_frame.size()), probe_frame);
    EXPECT_EQ(firmware->send_frame({2, 0, Bytes(8, 0)}), zero_cursor_frame);
    EXPECT_EQ(host->read_exactly(zero_cursor_frame.size()), zero_cursor_frame);
}

TEST_F(BridgeFirmwareTest, ABadCrcFrameDiffersOnlyInItsCrc) {
    start();
    const auto sent = firmware->send_frame({2, 0, Bytes(8, 0)}, FrameCrc::Bad);
    const auto got = host->read_exactly(sent.size());
    EXPECT_EQ(got, sent);
    ASSERT_EQ(got.size(), zero_cursor_frame.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end() - 2, zero_cursor_frame.begin()));
    EXPECT_NE(got[14], zero_cursor_frame[14]);
    EXPECT_NE(got[15], zero_cursor_frame[15]);
}

TEST_F(BridgeFirmwareTest, StatusLinesAndNoiseGoOutAsAsked) {
    start();
    const auto noise = firmware->send_noise(64, 7);
    const auto load = firmware->send_load({120, 410, 900, 2300, 3, 1, 0, 17, 4, 0, 0, 1});
    const auto usb = firmware->send_usb_state("configured");

    EXPECT_EQ(load,
              "LOAD: p50=120 p95=410 p99=900 max=2300 vwater=3 hwater=1 mwater=0 vdrop=17 csup=4 haov=0 "
              "mbov=0 resync=1\r\n");
    EXPECT_EQ(usb, "USBSTATE:configured\r\n");
    ASSERT_EQ(noise.size(), 64U);
    for (const auto byte : noise) {
        EXPECT_GE(byte, 0x80);
        EXPECT_NE(byte, 0xA5);
    }
    EXPECT_EQ(host->read_exactly(noise.size() + load.size() + usb.size()),
              joined({noise, bytes_of(load), bytes_of(usb)}));
}

TEST_F(BridgeFirmwareTest, SilenceAnswersNothingUntilItEnds) {
    start(behaving([](FirmwareBehaviour& b) { b.silent = true; }));
    host->write("PING\n");
    ASSERT_TRUE(taken(1));
    firmware->send_line("HID ready");
    ASSERT_TRUE(eventually([&] { return firmware->withheld_bytes() == 11; }));
    EXPECT_TRUE(host->nothing_waiting());

    firmware->set_silent(false);
    host->write("PING\n");
    // The first answer the host ever gets is the second PING's.
    EXPECT_EQ(host->read_text(default_identification.size()), default_identification);
}

TEST_F(BridgeFirmwareTest, OneBaudFirmwareAnswersOnlyAtItsBaud) {
    start({}, 115200);  // the firmware talks at 921600 only
    host->write("PING\n");
    ASSERT_TRUE(taken(1));
    firmware->send_line("HID ready");
    ASSERT_TRUE(eventually([&] { return firmware->withheld_bytes() == 11; }));
    EXPECT_TRUE(host->nothing_waiting());

    host->set_baud(921600);
    host->write("PING\n");
    EXPECT_EQ(host->read_text(default_identification.size()), default_identification);
    ASSERT_TRUE(taken(2));
    const auto commands = firmware->commands();
    EXPECT_EQ(commands[0].baud, 115200U);
    EXPECT_EQ(commands[1].baud, 921600U);
}

TEST_F(BridgeFirmwareTest, AFirmwareAnsweringAtAnyBaudAnswersAnUnconfiguredPort) {
    start(behaving([](FirmwareBehaviour& b) { b.answer_baud = std::nullopt; }), 9600);
    host->write("GET_NAME\n");
    EXPECT_EQ(host->read_text(13), "NAME:|Vokta\r\n");
}

TEST_F(BridgeFirmwareTest, SplitWritesArriveInPieces) {
    start(behaving([](FirmwareBehaviour& b) { b.split_into = 3; }));
    const auto line = firmware->send_usb_state("configured");
    const auto frame = firmware->send_frame({2, 0, Bytes(8, 0)});
    const auto expected = joined({bytes_of(line), frame});

    std::vector<Bytes> reads;
    Bytes got;
    while (got.size() < expected.size()) {
        auto more = host->read_some();
        if (more.empty()) break;
        got.insert(got.end(), more.begin(), more.end());
        reads.push_back(std::move(more));
    }
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(eventually([&] { return firmware->uplink_writes() == 6; }));
    EXPECT_EQ(reads.size(), 6U);  // every piece in a read of its own
}

}  // namespace
}  // namespace vokta::testing::bridge_firmware
