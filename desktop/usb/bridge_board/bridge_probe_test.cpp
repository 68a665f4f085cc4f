// The bridge probe against the bridge firmware on a pseudo-terminal, and against boards that
// print something else, made by scripted ports.
#include "desktop/usb/bridge_board/bridge_probe.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <future>

#include <nlohmann/json.hpp>

#include "common/json/decode.hpp"
#include "common/log/testing.hpp"
#include "desktop/bridge/serial_link/testing/scripted_port.hpp"
#include "testing/bridge_firmware/bridge_firmware.hpp"
#include "testing/eventually.hpp"
#include "testing/fake_clock.hpp"

namespace vokta::bridge_board {
namespace {

using namespace std::chrono_literals;
namespace firmware_double = testing::bridge_firmware;
using serial_link::BaudProbe;

// Long enough never to run out for a bridge that answers.
constexpr auto answering_wait = 10s;
// The shortest wait the probe takes, for boards that never answer.
constexpr auto unanswered_wait = 1s;

SerialPortEnumerator census_of_nothing() {
    return [] {
        return platform::Result<std::vector<platform::SerialPortListing>>(std::vector<platform::SerialPortListing>{});
    };
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// A board that has `output` waiting when the port is opened and takes every write.
std::unique_ptr<platform::SerialPort> board_port(const std::vector<std::uint8_t>& output) {
    auto port = std::make_unique<serial_link::testing::ScriptedPort>();
    if (!output.empty()) {
        port->script_reads({output});
    }
    return port;
}

// What a scripted board prints at each speed it is opened at.
using BoardOutput = std::function<std::vector<std::uint8_t>(std::uint32_t baud)>;

serial_link::LinkEnvironment scripted_board(BoardOutput output) {
    serial_link::LinkEnvironment environment;
    environment.open_port = [output = std::move(output)](std::string_view, std::uint32_t baud)
        -> platform::Result<std::unique_ptr<platform::SerialPort>> { return board_port(output(baud)); };
    return environment;
}

// A port that opens once, for the link, and is gone afterwards.
serial_link::LinkEnvironment vanishing_port() {
    serial_link::LinkEnvironment environment;
    environment.open_port = [opened = std::make_shared<std::atomic<int>>(0)](
                                std::string_view,
                                std::uint32_t) -> platform::Result<std::unique_ptr<platform::SerialPort>> {
        if (opened->fetch_add(1) > 0) {
            return std::unexpected(platform::os_error(ENOENT));
        }
        return board_port({});
    };
    return environment;
}

serial_link::LinkEnvironment double_environment(const firmware_double::BridgeFirmware& firmware,
                                                const platform::MonotonicClock* clock = nullptr) {
    auto environment = serial_link::system_link_environment();
    environment.port_listed = [path = firmware.port_path()](std::string_view name) { return name == path; };
    if (clock != nullptr) {
        environment.clock = clock;
    }
    return environment;
}

TEST(ProbeStatus, FollowsTheBridgesHandshakeAnswers) {
    struct Case {
        std::string name;
        std::function<void(firmware_double::FirmwareBehaviour&)> board;
        std::string answer;
        bool armed;
    };
    const auto name_and_version = R"("boardId":"A1B2C3D4E5F6","fwName":{"mfr":"","prod":"Vokta"},"fwVersion":"1.0.0",)";
    const Case cases[] = {
        {"ready", [](auto&) {},
         std::string(R"({"status":"ready","fwProto":5,"expectedProto":5,"desktopOutdated":false,)") + name_and_version +
             R"("supportsAppLink":true,"profile":"android"})",
         true},
        {"newer firmware", [](auto& b) { b.identity.protocol = 6; },
         std::string(R"({"status":"ready","fwProto":6,"expectedProto":5,"desktopOutdated":true,)") + name_and_version +
             R"("supportsAppLink":true,"profile":"android"})",
         true},
        {"protocol 0", [](auto& b) { b.identity.protocol = 0; },
         std::string(R"({"status":"proto_mismatch","fwProto":0,"expectedProto":5,"desktopOutdated":false,)") +
             name_and_version + R"("supportsAppLink":false,"profile":"android"})",
         false},
        {"hid waiting", [](auto& b) { b.hid = firmware_double::HidState::Waiting; },
         std::string(R"({"status":"hid_not_ready","fwProto":5,"expectedProto":5,"desktopOutdated":false,)") +
             name_and_version + R"("supportsAppLink":true,"profile":"android"})",
         true},
        // The phone app's link is armed whatever HID layout the bridge presents.
        {"ios profile", [](auto& b) { b.identity.profile = firmware_double::Profile::Ios; },
         std::string(R"({"status":"ready","fwProto":5,"expectedProto":5,"desktopOutdated":false,)") + name_and_version +
             R"("supportsAppLink":false,"profile":"ios"})",
         true},
        {"no profile line", [](auto& b) { b.identity.profile.reset(); },
         std::string(R"({"status":"ready","fwProto":5,"expectedProto":5,"desktopOutdated":false,)") + name_and_version +
             R"("supportsAppLink":true,"profile":null})",
         true},
    };
    for (const auto& c : cases) {
        firmware_double::FirmwareBehaviour behaviour;
        c.board(behaviour);
        firmware_double::BridgeFirmware firmware(behaviour);
        serial_link::BridgeLinkRegistry registry(double_environment(firmware));
        const auto probed = probe_bridge(registry, firmware.port_path(), answering_wait, census_of_nothing());
        ASSERT_TRUE(probed) << c.name << ": " << probed.error();
        EXPECT_EQ(json::encode_text(*probed), c.answer) << c.name;
        const auto link = serial_link::current_link(registry);
        ASSERT_TRUE(link) << c.name;
        EXPECT_EQ(link->state->applink_armed.load(), c.armed) << c.name;
        EXPECT_EQ(firmware.app_link_enabled(), c.armed) << c.name;
    }
}

TEST(ProbeStatus, AnIdentifiedBridgeIsLoggedWithWhatItSaid) {
    firmware_double::FirmwareBehaviour behaviour;
    behaviour.identity.manufacturer = "Merzo";
    behaviour.identity.profile = firmware_double::Profile::Ios;
    firmware_double::BridgeFirmware firmware(behaviour);
    serial_link::BridgeLinkRegistry registry(double_environment(firmware));
    log::testing::CapturedLog log;
    ASSERT_TRUE(probe_bridge(registry, firmware.port_path(), answering_wait, census_of_nothing()));
    const auto event = log.find("bridge identified");
    ASSERT_TRUE(event) << log::testing::describe(log.events());
    EXPECT_EQ(event->level, log::Level::Info);
    EXPECT_EQ(event->target, "vokta_lib::hid_transport");
    const std::pair<std::string, std::string> expected[] = {
        {"port", firmware.port_path()},
        {"board_id", "A1B2C3D4E5F6"},
        {"usb_manufacturer", "Merzo"},
        {"usb_product", "Vokta"},
        {"fw_version", "1.0.0"},
        {"fw_proto", "5"},
        {"profile", "ios"},
        {"hid_ready", "true"},
        {"applink_capable", "true"},
    };
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(event->field(key), value) << key;
    }
    EXPECT_NE(event->field("rx_bytes"), "0");
    EXPECT_NE(event->field("rx_lines"), "0");
    EXPECT_FALSE(log.find("bridge probe: no handshake"));
}

BaudProbe heard(std::uint32_t baud, std::uint64_t bytes, std::uint64_t lines, std::uint64_t firmware_lines) {
    BaudProbe probe;
    probe.baud = baud;
    probe.opened = true;
    probe.bytes = bytes;
    probe.lines = lines;
    probe.firmware_lines = firmware_lines;
    return probe;
}

BaudProbe not_opened(std::uint32_t baud) {
    BaudProbe probe;
    probe.baud = baud;
    probe.error = "No such file or directory (os error 2)";
    return probe;
}

BaudProbe read_failed(std::uint32_t baud) {
    auto probe = heard(baud, 0, 0, 0);
    probe.error = "Input/output error (os error 5)";
    return probe;
}

TEST(BaudScanVerdict, TheFirstRuleThatApplies) {
    struct Case {
        std::string name;
        std::vector<BaudProbe> probes;
        std::string_view starts;
        std::optional<std::uint32_t> board_baud;
        std::optional<std::uint32_t> configured_baud;
    };
    const Case cases[] = {
        {"nothing opened",
         {not_opened(115200), not_opened(230400), not_opened(460800), not_opened(921600)},
         "baud scan verdict: the port would not open at any baud",
         std::nullopt,
         std::nullopt},
        {"firmware at another speed",
         {heard(115200, 0, 0, 0), heard(230400, 40, 0, 0), heard(460800, 90, 5, 5), heard(921600, 3, 0, 0)},
         "baud scan verdict: board talks at a different baud than configured",
         460800,
         921600},
        {"the first speed with firmware lines counts",
         {not_opened(115200), heard(230400, 20, 1, 1), heard(460800, 0, 0, 0), heard(921600, 90, 5, 5)},
         "baud scan verdict: board talks at a different baud than configured",
         230400,
         921600},
        {"firmware at the configured speed",
         {heard(115200, 9, 1, 0), heard(230400, 0, 0, 0), heard(460800, 0, 0, 0), heard(921600, 90, 5, 5)},
         "baud scan verdict: board answers at the configured baud but the probe still failed",
         std::nullopt,
         std::nullopt},
        {"text that is not ours",
         {heard(115200, 120, 3, 0), heard(230400, 30, 1, 0), heard(460800, 0, 0, 0), heard(921600, 0, 0, 0)},
         "baud scan verdict: the board talks cleanly at this baud but none of it is Vokta firmware",
         115200,
         std::nullopt},
        {"noise",
         {heard(115200, 64, 0, 0), not_opened(230400), heard(460800, 0, 0, 0), heard(921600, 12, 0, 0)},
         "baud scan verdict: bytes arrive but decode as noise at every baud",
         std::nullopt,
         std::nullopt},
        {"silence",
         {heard(115200, 0, 0, 0), heard(230400, 0, 0, 0), not_opened(460800), heard(921600, 0, 0, 0)},
         "baud scan verdict: silent at every baud",
         std::nullopt,
         std::nullopt},
        {"a port that opened and then failed to read did open",
         {read_failed(115200), not_opened(230400), not_opened(460800), not_opened(921600)},
         "baud scan verdict: silent at every baud",
         std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        const auto verdict = baud_scan_verdict(c.probes);
        EXPECT_TRUE(verdict.text.starts_with(c.starts)) << c.name << ": " << verdict.text;
        EXPECT_EQ(verdict.board_baud, c.board_baud) << c.name;
        EXPECT_EQ(verdict.configured_baud, c.configured_baud) << c.name;
    }
}

TEST(BaudScanVerdict, TextsAsTheLogShowsThem) {
    const std::pair<std::vector<BaudProbe>, std::string_view> cases[] = {
        {{not_opened(115200)},
         "baud scan verdict: the port would not open at any baud \u2014 it is gone or held by another process"},
        {{heard(115200, 5, 1, 0)},
         "baud scan verdict: the board talks cleanly at this baud but none of it is Vokta firmware \u2014 it is not "
         "running our image (ROM/bootloader output, typically a bootloop). Read the sample lines above for the "
         "reason."},
        {{heard(115200, 5, 0, 0)},
         "baud scan verdict: bytes arrive but decode as noise at every baud \u2014 suspect the USB-UART chip or its "
         "clock"},
        {{heard(115200, 0, 0, 0)},
         "baud scan verdict: silent at every baud \u2014 board is not running (held in reset, parked in the ROM "
         "download stub, or bootlooping)"},
    };
    for (const auto& [probes, text] : cases) {
        EXPECT_EQ(baud_scan_verdict(probes).text, text);
    }
}

// A probe of a board that gives no handshake: its answer, its log and the state it leaves.
class UnansweredProbe : public ::testing::Test {
protected:
    bridge_board::BridgeProbeStatus probe(serial_link::BridgeLinkRegistry& registry, const std::string& port) {
        auto probed = probe_bridge(registry, port, unanswered_wait, census_of_nothing());
        EXPECT_TRUE(probed) << probed.error();
        bridge_board::BridgeProbeStatus failed;
        failed.status = bridge_board::BridgeStatus::ready;
        return probed.value_or(failed);
    }

    // The warning with the verdict, after the four speeds were logged.
    std::optional<log::testing::CapturedEvent> verdict() const { return log.find_containing("baud scan verdict: "); }

    static std::string no_handshake_answer() {
        return R"({"status":"no_handshake","fwProto":null,"expectedProto":5,"desktopOutdated":false,"boardId":null,)"
               R"("fwName":null,"fwVersion":null,"supportsAppLink":false,"profile":null})";
    }

    // The scan is over: the port is the link's again and nobody claims it.
    static void expect_restored(serial_link::BridgeLinkRegistry& registry, const std::string& port) {
        EXPECT_FALSE(serial_link::claim_for(registry, port));
        const auto link = serial_link::current_link(registry);
        ASSERT_TRUE(link);
        EXPECT_TRUE(link->port_slot->get());
        EXPECT_TRUE(link->state->open.load());
    }

    log::testing::CapturedLog log;
};

TEST_F(UnansweredProbe, ABridgeAtAnotherSpeedIsNamedWithBothSpeeds) {
    firmware_double::BridgeFirmware firmware;
    firmware.answer_only_at(460800);
    serial_link::BridgeLinkRegistry registry(double_environment(firmware));
    EXPECT_EQ(json::encode_text(probe(registry, firmware.port_path())), no_handshake_answer());

    EXPECT_TRUE(log.find("serial ports: none present"));
    const auto warning = log.find("bridge probe: no handshake");
    ASSERT_TRUE(warning) << log::testing::describe(log.events());
    EXPECT_EQ(warning->level, log::Level::Warn);
    EXPECT_EQ(warning->field("port"), firmware.port_path());
    EXPECT_EQ(warning->field("baud"), "921600");
    EXPECT_EQ(warning->field("timeout_ms"), "1000");
    EXPECT_EQ(warning->field("rx_bytes"), "0");

    const auto rates = log.find_all("baud scan");
    ASSERT_EQ(rates.size(), 4U) << log::testing::describe(log.events());
    std::vector<std::string> bauds;
    for (const auto& rate : rates) bauds.push_back(rate.field("baud").value_or("?"));
    EXPECT_EQ(bauds, (std::vector<std::string>{"115200", "230400", "460800", "921600"}));
    EXPECT_EQ(rates[0].field("firmware_lines"), "0");
    EXPECT_NE(rates[2].field("firmware_lines"), "0");
    EXPECT_NE(rates[2].field("sample").value_or("").find(R"("HANDSHAKE:vokta-5" | )"), std::string::npos)
        << rates[2].field("sample").value_or("");

    const auto said = verdict();
    ASSERT_TRUE(said);
    EXPECT_EQ(said->level, log::Level::Warn);
    EXPECT_EQ(said->message, "baud scan verdict: board talks at a different baud than configured");
    EXPECT_EQ(said->fields, (std::vector<std::pair<std::string, std::string>>{{"port", firmware.port_path()},
                                                                              {"board_baud", "460800"},
                                                                              {"configured_baud", "921600"}}));
    expect_restored(registry, firmware.port_path());
}

TEST_F(UnansweredProbe, ASilentBoardIsSilentAtEveryBaud) {
    firmware_double::FirmwareBehaviour behaviour;
    behaviour.silent = true;
    firmware_double::BridgeFirmware firmware(behaviour);
    serial_link::BridgeLinkRegistry registry(double_environment(firmware));
    EXPECT_EQ(json::encode_text(probe(registry, firmware.port_path())), no_handshake_answer());
    const auto said = verdict();
    ASSERT_TRUE(said) << log::testing::describe(log.events());
    EXPECT_TRUE(said->message.starts_with("baud scan verdict: silent at every baud")) << said->message;
    EXPECT_EQ(log.find_all("baud scan").size(), 4U);
    expect_restored(registry, firmware.port_path());
}

TEST_F(UnansweredProbe, BoardsThatPrintSomethingElse) {
    const std::string boot_text =
        "ets Jun  8 2016 00:22:57\r\n\r\nrst:0x1 (POWERON_RESET),boot:0x3 (DOWNLOAD_BOOT(UART0/UART1/SDIO_REI_REO_V2))\r\n"
        "waiting for download\r\n";
    struct Case {
        std::string name;
        BoardOutput output;
        std::string verdict;
        std::optional<std::string> board_baud;
        bool link_heard_bytes;
    };
    const Case cases[] = {
        {"bootloader text at 115200",
         [&](std::uint32_t baud) { return baud == 115200 ? bytes_of(boot_text) : std::vector<std::uint8_t>{}; },
         "baud scan verdict: the board talks cleanly at this baud but none of it is Vokta firmware \u2014 it is not "
         "running our image (ROM/bootloader output, typically a bootloop). Read the sample lines above for the "
         "reason.",
         "115200", false},
        {"noise at every speed",
         [](std::uint32_t baud) { return std::vector<std::uint8_t>(40, static_cast<std::uint8_t>(0x80 + baud % 100)); },
         "baud scan verdict: bytes arrive but decode as noise at every baud \u2014 suspect the USB-UART chip or its "
         "clock",
         std::nullopt, true},
    };
    for (const auto& c : cases) {
        log.clear();
        serial_link::BridgeLinkRegistry registry(scripted_board(c.output));
        EXPECT_EQ(json::encode_text(probe(registry, "/dev/ttyUSB0")), no_handshake_answer()) << c.name;
        const auto warning = log.find("bridge probe: no handshake");
        ASSERT_TRUE(warning) << c.name;
        EXPECT_EQ(warning->field("rx_bytes") != "0", c.link_heard_bytes) << c.name;
        EXPECT_EQ(warning->field("rx_head_hex") != "", c.link_heard_bytes) << c.name;
        const auto said = verdict();
        ASSERT_TRUE(said) << c.name << "\n" << log::testing::describe(log.events());
        EXPECT_EQ(said->message, c.verdict) << c.name;
        EXPECT_EQ(said->field("board_baud"), c.board_baud) << c.name;
        expect_restored(registry, "/dev/ttyUSB0");
    }
}

TEST_F(UnansweredProbe, BootloaderLinesAreSampledAtTheirSpeed) {
    serial_link::BridgeLinkRegistry registry(scripted_board([](std::uint32_t baud) {
        return baud == 115200
                   ? bytes_of("rst:0x10 (RTCWDT_RTC_RESET)\r\nrst:0x10 (RTCWDT_RTC_RESET)\r\nets Jul 29 2019\r\n")
                   : std::vector<std::uint8_t>{};
    }));
    (void)probe(registry, "/dev/ttyUSB0");
    const auto rates = log.find_all("baud scan");
    ASSERT_EQ(rates.size(), 4U) << log::testing::describe(log.events());
    EXPECT_EQ(rates[0].field("lines"), "3");
    EXPECT_EQ(rates[0].field("firmware_lines"), "0");
    EXPECT_EQ(rates[0].field("sample"), R"x("rst:0x10 (RTCWDT_RTC_RESET)" | "ets Jul 29 2019")x");
    EXPECT_EQ(rates[0].field("head_ascii").value_or("").substr(0, 8), "rst:0x10");
    EXPECT_EQ(rates[1].field("bytes"), "0");
}

TEST_F(UnansweredProbe, APortThatWillNotOpenAgainIsReportedAndItsClaimReleased) {
    serial_link::BridgeLinkRegistry registry(vanishing_port());
    EXPECT_EQ(json::encode_text(probe(registry, "/dev/ttyUSB3")), no_handshake_answer());
    const auto refused = log.find_all("baud scan: port would not open: No such file or directory (os error 2)");
    ASSERT_EQ(refused.size(), 4U) << log::testing::describe(log.events());
    EXPECT_EQ(refused[3].field("baud"), "921600");
    EXPECT_EQ(refused[3].level, log::Level::Warn);
    EXPECT_TRUE(log.find_all("baud scan").empty());
    const auto said = verdict();
    ASSERT_TRUE(said);
    EXPECT_EQ(said->message,
              "baud scan verdict: the port would not open at any baud \u2014 it is gone or held by another process");
    const auto unrestored = log.find("baud scan: port not restored: serial_open_failed");
    ASSERT_TRUE(unrestored) << log::testing::describe(log.events());
    EXPECT_EQ(unrestored->field("port"), "/dev/ttyUSB3");
    EXPECT_FALSE(serial_link::claim_for(registry, "/dev/ttyUSB3"));
}

TEST_F(UnansweredProbe, AFlashThatClaimsThePortFirstKeepsTheScanAway) {
    firmware_double::FirmwareBehaviour behaviour;
    behaviour.silent = true;
    firmware_double::BridgeFirmware firmware(behaviour);
    // The probe's wait runs on this clock: it ends when the test says, after the flash claimed the port.
    testing::FakeMonotonicClock clock(std::chrono::steady_clock::time_point{} + 1h);
    serial_link::BridgeLinkRegistry registry(double_environment(firmware, &clock));
    const auto& port = firmware.port_path();

    auto probed = std::async(std::launch::async,
                             [&] { return probe_bridge(registry, port, unanswered_wait, census_of_nothing()); });
    ASSERT_TRUE(testing::eventually([&] {
        const auto commands = firmware.commands();
        return std::ranges::any_of(commands, [](const auto& command) { return command.text == "PING"; });
    }));
    EXPECT_FALSE(serial_link::claim_port(registry, port, serial_link::port_busy_flashing));
    // The probe reads the clock for its deadline only after its PING went out, so one step of the
    // clock could come before it: step on until the probe gives up.
    ASSERT_TRUE(testing::eventually(
        [&] {
            clock.advance(unanswered_wait);
            return probed.wait_for(std::chrono::seconds::zero()) == std::future_status::ready;
        },
        std::chrono::seconds(30), std::chrono::milliseconds(20)));
    const auto answer = probed.get();
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(json::encode_text(*answer), no_handshake_answer());

    const auto skipped = log.find("baud scan skipped, the port is claimed");
    ASSERT_TRUE(skipped) << log::testing::describe(log.events());
    EXPECT_EQ(skipped->level, log::Level::Info);
    EXPECT_EQ(skipped->fields,
              (std::vector<std::pair<std::string, std::string>>{{"port", port}, {"holder", "port_busy_flashing"}}));
    EXPECT_TRUE(log.find("bridge probe: no handshake"));
    EXPECT_TRUE(log.find_all("baud scan").empty());
    EXPECT_FALSE(verdict());
    EXPECT_EQ(serial_link::claim_for(registry, port), serial_link::port_busy_flashing);

    // While the flash holds the claim, a new probe fails at once with the claim's text.
    const auto refused = probe_bridge(registry, port, answering_wait, census_of_nothing());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "port_busy_flashing");
}

}  // namespace
}  // namespace vokta::bridge_board
