#include "driver-helper/firewall_rules.hpp"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "driver-helper/firewall_repair.hpp"
#include "platform/device_nodes/machine_folder.hpp"
#include "platform/environment.hpp"
#include "platform/firewall/machine_files.hpp"
#include "testing/fake_random.hpp"
#include "testing/scratch_folder.hpp"
#include "testing/simulated_windows/firewall_machine.hpp"

namespace vokta::driver_helper::firewall {
namespace {

using platform::RuleNumber;
using platform::RuleText;

TEST(FirewallRules, ProgramPathsAreComparedByTheirResolvedLowerCaseForm) {
    testing::ScratchFolder folder;
    testing::write_file(folder.path() / "Install" / "Vokta", "");
    std::filesystem::create_symlink(folder.path() / "Install" / "Vokta", folder.path() / "Link");
    const std::string real = std::filesystem::canonical(folder.path() / "Install" / "Vokta").string();
    std::string lower = real;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    struct Case {
        std::string given;
        std::string normalized;
    };
    for (const Case& c : {
             Case{real, lower},
             Case{(folder.path() / "Link").string(), lower},
             Case{(folder.path() / "Install" / "." / "Vokta").string(), lower},
             Case{"C:\\Program Files\\Vokta\\VOKTA.EXE", "c:\\program files\\vokta\\vokta.exe"},
             Case{"\\\\?\\C:\\Vokta\\Vokta.exe", "c:\\vokta\\vokta.exe"},
             Case{"\\\\?\\", ""},
             Case{"", ""},
         }) {
        EXPECT_EQ(normalize_exe_path(c.given), c.normalized) << c.given;
    }
}

// The desktop program's path is resolved once. With a link flipped between the install folder
// and another folder while the calls run, every accepted call names the installed program.
TEST(FirewallRules, AProgramPathThroughAFlippingLinkIsAcceptedOnlyAsTheInstalledProgram) {
    testing::ScratchFolder folder;
    const auto install = folder.path() / "install";
    const auto other = folder.path() / "other";
    testing::write_file(install / desktop_program_name(), "");
    testing::write_file(install / "vokta-driver-helper", "");
    testing::write_file(other / desktop_program_name(), "");
    const auto current = folder.path() / "current";
    std::filesystem::create_directory_symlink(install, current);
    FirewallPorts ports;
    ports.helper_exe = [&] { return platform::Result<std::filesystem::path>(install / "vokta-driver-helper"); };
    const std::string installed = normalize_exe_path((install / desktop_program_name()).string());

    std::atomic<bool> stop{false};
    std::thread flipper([&] {
        // Each flip is one rename of a fresh link over the old, so the link always names a folder.
        for (bool to_other = true; !stop; to_other = !to_other) {
            std::error_code ignored;
            std::filesystem::create_directory_symlink(to_other ? other : install, folder.path() / "next", ignored);
            std::filesystem::rename(folder.path() / "next", current, ignored);
        }
    });
    int accepted = 0;
    int elsewhere = 0;
    for (int call = 0; call < 3000; ++call) {
        const auto checked = check_exe_path((current / desktop_program_name()).string(), ports);
        if (!checked) continue;
        ++accepted;
        elsewhere += *checked != installed;
    }
    stop = true;
    flipper.join();
    EXPECT_EQ(elsewhere, 0) << "of " << accepted << " accepted calls";
}

TEST(FirewallRules, RequestedProtocolsComeTcpFirstAndOnce) {
    struct Case {
        std::vector<std::string> given;
        std::vector<std::string> names;
        std::string code;
        std::string message;
    };
    for (const Case& c : {
             Case{{"UDP", "tcp", "udp"}, {"tcp", "udp"}, "", ""},
             Case{{"Udp"}, {"udp"}, "", ""},
             Case{{"tcp", "TCP"}, {"tcp"}, "", ""},
             Case{{}, {}, "empty_protocols", "no protocol requested"},
             Case{{"tcp", " udp"}, {}, "invalid_protocol", " udp"},
             Case{{"ICMP", "tcp"}, {}, "invalid_protocol", "ICMP"},
         }) {
        const auto protocols = protocol_names(c.given);
        if (!c.code.empty()) {
            ASSERT_FALSE(protocols);
            EXPECT_EQ(protocols.error().code, c.code);
            EXPECT_EQ(protocols.error().message, c.message);
            continue;
        }
        ASSERT_TRUE(protocols);
        std::vector<std::string> names;
        for (const Protocol& protocol : *protocols) names.emplace_back(protocol.name);
        EXPECT_EQ(names, c.names);
    }
}

TEST(FirewallRules, StagingNamesCarryTheRunsRandomId) {
    testing::SequenceRandom random(
        {0x0f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a, 0x49, 0x68, 0xa7, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x00});
    const std::string run_id = new_run_id(random).value();
    EXPECT_EQ(run_id, "0f1e2d3c4b5a4968a766554433221100");
    EXPECT_EQ(staging_rule_name(run_id, kUdp), "Vokta.Lan.Stage.0f1e2d3c4b5a4968a766554433221100.udp");
    EXPECT_EQ(hresult_message(0x8001010E), "HRESULT(0x8001010E)");
}

// The firewall may keep a rule other than it was built; each difference fails the check.
TEST(FirewallRules, VerificationWantsExactlyTheBuiltRule) {
    testing::ScratchFolder folder;
    const platform::ScopedEnvironment scope(std::make_shared<platform::MapEnvironment>(
        platform::MapEnvironment{{std::string(platform::simulated_windows_variable), folder.path().string()}}));
    const std::string exe = "c:\\vokta\\vokta.exe";
    const auto built = testing::fixtures::managed_rule("R", platform::protocol_tcp, exe, 6);
    struct Case {
        std::string what;
        std::function<void(platform::RuleRecord&)> change;
        bool verified;
    };
    for (const Case& c : std::vector<Case>{
             {"as built", [](auto&) {}, true},
             {"remote addresses in other case", [](auto& r) { r.text(RuleText::RemoteAddresses) = "localsubnet"; },
              true},
             {"other local addresses", [](auto& r) { r.text(RuleText::LocalAddresses) = "10.0.0.1"; }, true},
             {"program in capitals", [](auto& r) { r.text(RuleText::ApplicationName) = "C:\\VOKTA\\VOKTA.EXE"; }, true},
             {"another program", [](auto& r) { r.text(RuleText::ApplicationName) = "c:\\vokta\\other.exe"; }, false},
             {"disabled", [](auto& r) { r.enabled = false; }, false},
             {"udp", [](auto& r) { r.number(RuleNumber::Protocol) = platform::protocol_udp; }, false},
             {"outbound", [](auto& r) { r.number(RuleNumber::Direction) = platform::direction_out; }, false},
             {"block", [](auto& r) { r.number(RuleNumber::Action) = platform::action_block; }, false},
             {"a profile more", [](auto& r) { r.number(RuleNumber::Profiles) = 7; }, false},
             {"any remote address", [](auto& r) { r.text(RuleText::RemoteAddresses) = "*"; }, false},
             {"another name", [](auto& r) { r.text(RuleText::Name) = "r"; }, false},
         }) {
        SCOPED_TRACE(c.what);
        platform::RuleRecord stored = built;
        c.change(stored);
        testing::MachineBuilder machine;
        testing::FirewallMachine().rule(stored).add_to(machine);
        machine.write(folder.path());
        auto rules = platform::open_firewall_policy().value()->rules().value();
        EXPECT_EQ(verify_rule(*rules, "R", kTcp, exe, 6), c.verified);
    }
    testing::MachineBuilder machine;
    testing::FirewallMachine()
        .rule(built)
        .failure(platform::FirewallOperation::Read, "R", 0x80004005, {}, "Enabled")
        .add_to(machine);
    machine.write(folder.path());
    EXPECT_FALSE(verify_rule(*platform::open_firewall_policy().value()->rules().value(), "R", kTcp, exe, 6));
}

}  // namespace
}  // namespace vokta::driver_helper::firewall
