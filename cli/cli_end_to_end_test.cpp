// vokta-cli as a program, over the real libusb, against the emulated phone.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include <nlohmann/json.hpp>

#include "common/json/value.hpp"
#include "platform/child_process.hpp"
#include "testing/emulated_phone/emulated_phone.hpp"
#include "testing/scratch_folder.hpp"
#include "testing/tree_path.hpp"

namespace vokta::cli {
namespace {

using namespace std::chrono_literals;
using testing::emulated_phone::EmulatedPhone;
using testing::emulated_phone::PhoneBehaviour;
using testing::emulated_phone::PhoneMode;

std::string unique_serial() {
    static int counter = 0;
    return "CLI" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

platform::ProcessOutcome run_cli(std::vector<std::string> args, std::map<std::string, std::string> environment = {}) {
    args.insert(args.begin(), vokta::testing::tree_path(VOKTA_CLI_EXE));
    platform::ProcessSpec spec;
    spec.argv = std::move(args);
    spec.environment = std::move(environment);
    spec.environment["NO_COLOR"] = "1";
    spec.timeout = 60s;
    auto outcome = platform::run_process(spec);
    if (!outcome) {
        ADD_FAILURE() << outcome.error().text;
        return {};
    }
    return *outcome;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        out.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

// The lines that start with `prefix`, in their order. The program's log may put a line of its own
// between its steps (a warning that the USB bus could not be listed while the phone
// re-enumerates), so the steps are found by what they say, not by where they stand.
std::vector<std::string> lines_starting(const std::string& text, std::string_view prefix) {
    std::vector<std::string> found;
    for (auto& line : lines(text)) {
        if (line.starts_with(prefix)) found.push_back(std::move(line));
    }
    return found;
}

class CliEndToEndTest : public ::testing::Test {
protected:
    std::unique_ptr<EmulatedPhone> plug(PhoneBehaviour behaviour = {}) {
        behaviour.serial = unique_serial();
        return EmulatedPhone::plug_in(std::move(behaviour));
    }
};

TEST_F(CliEndToEndTest, EnumerateListsThePhoneAsTextAndJson) {
    const auto phone = plug();
    const auto text = run_cli({"enumerate"});
    EXPECT_EQ(text.exit_code, 0) << text.stderr_text;
    EXPECT_NE(text.stdout_text.find("  [" + phone->platform_id() +
                                    "] 0x04e8:0x6860 cap=AndroidCandidate product=Some(\"Galaxy Emulated\")"),
              std::string::npos)
        << text.stdout_text;
    EXPECT_NE(text.stdout_text.find("    interface 1 class=0xff subclass=0x42 hwid=USB\\VID_04E8&PID_6860&MI_01"),
              std::string::npos);

    const auto json = run_cli({"enumerate", "--json"});
    ASSERT_EQ(json.exit_code, 0) << json.stderr_text;
    const auto parsed = vokta::json::parse(json.stdout_text);
    ASSERT_TRUE(parsed) << json.stdout_text;
    bool found = false;
    for (const auto& device : *parsed) {
        if (device["platform_id"] != phone->platform_id()) continue;
        found = true;
        EXPECT_EQ(device["capability"], "android_candidate");
        EXPECT_EQ(device["vid"], 0x04E8);
    }
    EXPECT_TRUE(found) << json.stdout_text;
}

// A machine without a USB bus in sysfs (a container, say) lists nothing because nothing could be
// read: the run fails, so that a script can tell it from "no phone", and says which folder is
// missing. The program runs on a test bed of its own that holds no folders at all.
TEST_F(CliEndToEndTest, EnumerateOnAMachineWithoutUsbFoldersFailsAndSaysWhy) {
    const vokta::testing::ScratchFolder bed;
    const std::string missing = "no USB device could be listed: /sys/bus/usb/devices: No such file or directory";
    const auto result = run_cli({"enumerate"}, {{"UMOCKDEV_DIR", bed.path().string()}});

    EXPECT_EQ(result.exit_code, 1) << result.stderr_text;
    const auto out = lines(result.stdout_text);
    ASSERT_EQ(out.size(), 2U) << result.stdout_text;
    EXPECT_NE(out[0].find("WARN"), std::string::npos) << out[0];
    EXPECT_NE(out[0].find("vokta_pal"), std::string::npos) << out[0];
    EXPECT_NE(out[0].find(missing), std::string::npos) << out[0];
    EXPECT_EQ(out[1], "Found 0 USB device(s)");
    EXPECT_TRUE(result.stderr_text.starts_with("Error: USB could not be read: " + missing)) << result.stderr_text;
}

TEST_F(CliEndToEndTest, AoaActivateThenKeyboardTest) {
    const auto phone = plug();
    const auto activated = run_cli({"aoa-activate", phone->platform_id()});
    ASSERT_EQ(activated.exit_code, 0) << activated.stdout_text << activated.stderr_text;
    const auto steps = lines_starting(activated.stdout_text, "Info Aoa");
    ASSERT_EQ(steps.size(), 9U) << activated.stdout_text;
    EXPECT_TRUE(steps[0].starts_with("Info AoaGetProtocol [aoa.get_protocol.ok] get_protocol: AOA protocol v2 "))
        << steps[0];
    EXPECT_TRUE(steps[1].starts_with("Info AoaSendString [aoa.send_manufacturer.ok] send_manufacturer: ok "))
        << steps[1];
    EXPECT_TRUE(steps[8].starts_with("Info AoaReenumerate [aoa.reenumerated] re-enumerated as 0x18d1:0x2d01"))
        << steps[8];
    ASSERT_TRUE(phone->wait_for_mode(PhoneMode::Accessory, 5s));
    const std::string accessory = phone->platform_id();
    const auto outcome = lines_starting(activated.stdout_text, "AOA activation ");
    ASSERT_EQ(outcome.size(), 1U) << activated.stdout_text;
    EXPECT_EQ(outcome[0], "AOA activation OK: new id pid=0x2d01 platform_id=" + accessory);

    const auto seen = phone->accessory_transfers();
    ASSERT_EQ(seen.size(), 8U);
    EXPECT_EQ(seen[0].request, 51);
    EXPECT_EQ(seen[7].request, 53);

    const auto keyboard = run_cli({"--json", "hid-keyboard-test", accessory});
    ASSERT_EQ(keyboard.exit_code, 0) << keyboard.stdout_text << keyboard.stderr_text;
    const auto events = lines_starting(keyboard.stdout_text, "{");
    ASSERT_EQ(events.size(), 4U) << keyboard.stdout_text;
    const std::uint16_t lengths[] = {0, 63, 8, 0};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto event = vokta::json::parse(events[i]);
        ASSERT_TRUE(event) << events[i];
        EXPECT_EQ((*event)["usb"]["length"], lengths[i]) << events[i];
        EXPECT_EQ((*event)["device_platform_id"], accessory);
    }
    const auto verdict = lines_starting(keyboard.stdout_text, "HID keyboard test ");
    ASSERT_EQ(verdict.size(), 1U) << keyboard.stdout_text;
    EXPECT_TRUE(verdict[0].starts_with("HID keyboard test OK: 4 steps, max step latency = ")) << verdict[0];
    const auto hid = phone->hid_devices();
    ASSERT_EQ(hid.count(1), 1U);
    EXPECT_EQ(hid.at(1).descriptor.size(), 63U);
    EXPECT_EQ(hid.at(1).events.size(), 1U);
    EXPECT_FALSE(hid.at(1).registered);
}

TEST_F(CliEndToEndTest, RefusingPhoneFailsWithExitOne) {
    PhoneBehaviour behaviour;
    behaviour.refuse = true;
    const auto phone = plug(behaviour);
    const auto result = run_cli({"aoa-activate", phone->platform_id()});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.stderr_text,
              "Error: AOA activation failed: usb error during activation step `get_protocol`: usb error "
              "[Pipe]: Pipe (native_code=Some(-9))\n");
    EXPECT_TRUE(result.stdout_text.starts_with("Error AoaGetProtocol [aoa.get_protocol.failed] get_protocol: "));
}

TEST_F(CliEndToEndTest, PhoneThatNeverComesBackTimesOut) {
    PhoneBehaviour behaviour;
    behaviour.comes_back = false;
    const auto phone = plug(behaviour);
    const auto result = run_cli({"aoa-activate", phone->platform_id(), "--reenum-ms", "300"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.stderr_text, "Error: AOA activation failed: device did not re-enumerate as AOA within 300 ms\n");
    EXPECT_NE(result.stdout_text.find("Error AoaReenumerate [aoa.reenum_timeout] device did not re-enumerate into AOA "
                                      "within 300 ms\n"),
              std::string::npos);
}

TEST_F(CliEndToEndTest, KeyboardTestOnAPhoneNotInAccessoryModeFails) {
    const auto phone = plug();
    const auto result = run_cli({"hid-keyboard-test", phone->platform_id()});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.stderr_text, "Error: usb error [Pipe]: Pipe (native_code=Some(-9))\n");
    EXPECT_EQ(lines(result.stdout_text).size(), 1U);
}

TEST_F(CliEndToEndTest, UsageErrorsExitWithTwoBeforeAnyUsbWork) {
    const auto nothing = run_cli({});
    EXPECT_EQ(nothing.exit_code, 2);
    EXPECT_TRUE(nothing.stdout_text.empty());
    EXPECT_FALSE(nothing.stderr_text.empty());
    const auto help = run_cli({"help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_TRUE(
        help.stdout_text.starts_with("Vokta M0 technical validation CLI\nUsage: vokta-cli [OPTIONS] SUBCOMMAND\n"))
        << help.stdout_text;
    EXPECT_EQ(nothing.stderr_text, help.stdout_text);
    const auto unknown = run_cli({"--json", "nosuch"});
    EXPECT_EQ(unknown.exit_code, 2);
    EXPECT_EQ(unknown.stderr_text,
              "The following argument was not expected: nosuch\nRun with --help for more information.\n");
    EXPECT_EQ(run_cli({"aoa-activate", "x", "--reenum-ms", "1.5"}).exit_code, 2);
    const auto version = run_cli({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.stdout_text, "vokta-cli 0.10.3100\n");
}

}  // namespace
}  // namespace vokta::cli
