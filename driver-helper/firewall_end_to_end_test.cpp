// firewall-repair and firewall-cleanup of the real program, installed beside a desktop program
// on a simulated machine, with the firewall's rules compared before and after.
#include <cctype>
#include <regex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/json/decode.hpp"
#include "platform/atomic_file.hpp"
#include "platform/child_process.hpp"
#include "testing/scratch_folder.hpp"
#include "testing/simulated_windows/firewall_machine.hpp"
#include "testing/tree_path.hpp"

namespace vokta::driver_helper {
namespace {

using platform::FirewallOperation;
using platform::RuleNumber;
using platform::RuleRecord;
using platform::RuleText;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace fixtures = testing::fixtures;

constexpr std::uint32_t kDenied = 0x80070005;
constexpr std::string_view kFingerprint = "sha256:3f1a7c9e0b2d4f6a8c1e3b5d7f9a0c2e4b6d8f1a3c5e7b9d0f2a4c6e8b1d3f5a";

std::vector<std::string> names_of(const platform::MachineFirewall& firewall) {
    std::vector<std::string> names;
    for (const RuleRecord& rule : firewall.rules) names.push_back(rule.text(RuleText::Name));
    std::ranges::sort(names);
    return names;
}

const RuleRecord* named(const platform::MachineFirewall& firewall, std::string_view name) {
    const auto found = std::ranges::find_if(firewall.rules,
                                            [&](const RuleRecord& rule) { return rule.text(RuleText::Name) == name; });
    return found == firewall.rules.end() ? nullptr : &*found;
}

std::vector<std::string> texts(const json::Value& array) { return array.get<std::vector<std::string>>(); }

class FirewallRun : public ::testing::Test {
protected:
    FirewallRun() {
        install("bin");
        testing::write_file(root() / "bin" / "vokta", "");
        machine_.elevated("vokta-driver-helper");
        network_.connection(std::string(fixtures::lan_adapter), platform::network_category_public);
    }

    std::filesystem::path root() const { return folder_.path(); }
    std::filesystem::path machine_dir() const { return root() / "machine"; }
    std::string exe() const { return (root() / "bin" / "vokta").string(); }
    // The program as the rules name it: links resolved, ASCII lower case.
    std::string program() const {
        std::string path = std::filesystem::canonical(exe()).string();
        for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return path;
    }
    RuleRecord ours(std::string name, std::int32_t protocol, std::int32_t profiles) const {
        return fixtures::managed_rule(std::move(name), protocol, program(), profiles);
    }

    // A copy of the helper in that folder of the scratch root.
    void install(const std::string& folder) {
        std::filesystem::create_directories(root() / folder);
        std::filesystem::copy_file(vokta::testing::tree_path(VOKTA_DRIVER_HELPER_EXE),
                                   root() / folder / "vokta-driver-helper",
                                   std::filesystem::copy_options::overwrite_existing);
    }

    void write_machine() {
        network_.add_to(machine_);
        machine_.write(machine_dir());
    }

    std::vector<std::string> repair_args(std::vector<std::string> protocols = {"tcp", "udp"}) const {
        std::vector<std::string> args{"firewall-repair",
                                      "--exe-path",
                                      exe(),
                                      "--interface-id",
                                      std::string(fixtures::lan_adapter),
                                      "--expected-plan-fingerprint",
                                      std::string(kFingerprint)};
        for (std::string& protocol : protocols) {
            args.push_back("--protocol");
            args.push_back(std::move(protocol));
        }
        return args;
    }

    platform::ProcessOutcome run(std::vector<std::string> args, const std::string& helper_folder = "bin") {
        args.insert(args.begin(), (root() / helper_folder / "vokta-driver-helper").string());
        platform::ProcessSpec spec{.argv = std::move(args)};
        spec.environment["VOKTA_SIMULATED_WINDOWS"] = machine_dir().string();
        spec.environment["SPDLOG_LEVEL"] = "off";
        spec.timeout = std::chrono::seconds(30);
        auto outcome = platform::run_process(spec);
        EXPECT_TRUE(outcome.has_value());
        return outcome.value_or(platform::ProcessOutcome{});
    }

    json::Value envelope(std::vector<std::string> args, const std::string& helper_folder = "bin") {
        const auto outcome = run(std::move(args), helper_folder);
        auto parsed = json::parse(outcome.stdout_text);
        EXPECT_TRUE(parsed) << outcome.stdout_text << outcome.stderr_text;
        if (!parsed) return json::Value::object();
        EXPECT_EQ(outcome.exit_code, (*parsed)["ok"].get<bool>() ? 0 : 1);
        return *parsed;
    }

    platform::MachineFirewall stored() const { return testing::stored_firewall(machine_dir()); }

    testing::ScratchFolder folder_;
    testing::MachineBuilder machine_;
    testing::FirewallMachine network_;
};

// Every row fails COM, so a request that passes the checks ends in "com_init_failed" and one
// that does not never reaches the firewall.
TEST_F(FirewallRun, RequestsAreCheckedBeforeTheFirewallIsTouched) {
    testing::write_file(root() / "bin" / "VOKTA", "");
    testing::write_file(root() / "bin" / "other", "");
    testing::write_file(root() / "elsewhere" / "vokta", "");
    std::filesystem::create_directories(root() / "links");
    std::filesystem::create_symlink(root() / "bin" / "vokta", root() / "links" / "vokta");
    install("bin2");
    std::filesystem::create_symlink(root() / "elsewhere" / "vokta", root() / "bin2" / "vokta");

    struct Case {
        std::string what;
        std::string exe;
        std::string fingerprint = std::string(kFingerprint);
        std::vector<std::string> protocols{"tcp"};
        std::string helper = "bin";
        bool elevated = true;
        std::string code;
        std::string message{};  // empty: the path as given
    };
    const std::string passed = "com_init_failed";
    const std::string com_text = "HRESULT(0x8001010E)";
    const std::vector<Case> cases{
        {.what = "fingerprint in capitals",
         .exe = "bin/vokta",
         .fingerprint = "SHA256:ab",
         .code = "environment_changed",
         .message = "invalid plan fingerprint"},
        {.what = "fingerprint prefix alone",
         .exe = "bin/vokta",
         .fingerprint = "sha256:",
         .code = passed,
         .message = com_text},
        {.what = "a folder", .exe = "bin", .code = "invalid_exe_path"},
        {.what = "a missing file", .exe = "bin/missing/vokta", .code = "invalid_exe_path"},
        {.what = "another program", .exe = "bin/other", .code = "invalid_exe_path"},
        {.what = "the name in capitals", .exe = "bin/VOKTA", .code = passed, .message = com_text},
        {.what = "a program of that name elsewhere", .exe = "elsewhere/vokta", .code = "invalid_exe_path"},
        {.what = "a link to the installed program", .exe = "links/vokta", .code = passed, .message = com_text},
        {.what = "the installed name linking out", .exe = "bin2/vokta", .helper = "bin2", .code = "invalid_exe_path"},
        {.what = "beside another helper", .exe = "bin/vokta", .helper = "bin2", .code = "invalid_exe_path"},
        {.what = "no protocol",
         .exe = "bin/vokta",
         .protocols = {},
         .code = "empty_protocols",
         .message = "no protocol requested"},
        {.what = "icmp",
         .exe = "bin/vokta",
         .protocols = {"tcp", "icmp"},
         .code = "invalid_protocol",
         .message = "icmp"},
        {.what = "not elevated",
         .exe = "bin/vokta",
         .elevated = false,
         .code = "not_elevated",
         .message = "root rights required"},
    };
    network_.rule(ours("Vokta.Lan.Tcp", platform::protocol_tcp, platform::profile_private))
        .com_init_error("0x8001010E");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::MachineBuilder machine;
        if (c.elevated) machine.elevated("vokta-driver-helper");
        network_.add_to(machine);
        machine.write(machine_dir());
        std::vector<std::string> args = repair_args(c.protocols);
        args[2] = (root() / c.exe).string();
        args[6] = c.fingerprint;
        const json::Value answer = envelope(args, c.helper);
        EXPECT_EQ(answer["ok"], false);
        EXPECT_EQ(answer["error"]["code"], c.code);
        EXPECT_EQ(answer["error"]["message"], c.message.empty() ? args[2] : c.message);
        EXPECT_EQ(stored(), network_.firewall());
    }
}

TEST_F(FirewallRun, TheProfileComesFromTheConnectedNetworkOfTheAdapter) {
    constexpr std::string_view upper_braced = "{0F1E2D3C-4B5A-4968-A766-554433221100}";
    const std::string other_adapter = "{11111111-2222-3333-4444-555555555555}";
    struct Case {
        std::string what;
        std::function<void(testing::FirewallMachine&)> machine;
        std::string code;  // empty: repaired for `profile`
        std::string message;
    };
    json::Value unreadable = json::map_object({{"adapter_id", std::string(fixtures::lan_adapter)},
                                               {"category_error", json::map_object({{"hresult", "0x80004005"}})}});
    const std::vector<Case> cases{
        {"private network", [](auto& m) { m.connection(std::string(fixtures::lan_adapter), 1); }, "", "private"},
        {"an unreadable connection is passed over",
         [&](auto& m) { m.connection(unreadable).connection(std::string(fixtures::lan_adapter), 0); }, "", "public"},
        {"only disconnected", [](auto& m) { m.connection(std::string(fixtures::lan_adapter), 1, false); },
         "environment_changed", "interface profile disappeared"},
        {"another adapter", [&](auto& m) { m.connection(other_adapter, 1); }, "environment_changed",
         "interface profile disappeared"},
        {"two categories",
         [](auto& m) {
             m.connection(std::string(fixtures::lan_adapter), 1).connection(std::string(fixtures::lan_adapter), 0);
         },
         "multiple_profiles", "selected interface maps to multiple profiles"},
        {"domain", [](auto& m) { m.connection(std::string(fixtures::lan_adapter), 2); }, "domain_profile",
         "Domain is never auto-repaired"},
        {"listing fails", [](auto& m) { m.network_list_error("0x80004005"); }, "network_unavailable", "0x80004005"},
        {"COM fails", [](auto& m) { m.com_init_error("0x8001010E"); }, "com_init_failed", "HRESULT(0x8001010E)"},
        {"modify state 1", [](auto& m) { m.connection(std::string(fixtures::lan_adapter), 1).modify_state(1); },
         "policy_blocked", "local firewall policy cannot be modified"},
        {"modify state unreadable",
         [](auto& m) {
             m.connection(std::string(fixtures::lan_adapter), 1).failure(FirewallOperation::ModifyState, {}, kDenied);
         },
         "policy_blocked", "local firewall policy cannot be modified"},
        {"no policy object",
         [](auto& m) {
             m.connection(std::string(fixtures::lan_adapter), 1).failure(FirewallOperation::Open, {}, kDenied);
         },
         "firewall_unavailable", "0x80070005"},
        {"no rules collection",
         [](auto& m) {
             m.connection(std::string(fixtures::lan_adapter), 1).failure(FirewallOperation::Rules, {}, kDenied);
         },
         "firewall_unavailable", "0x80070005"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::FirewallMachine firewall;
        c.machine(firewall);
        testing::MachineBuilder machine;
        machine.elevated("vokta-driver-helper");
        firewall.add_to(machine);
        machine.write(machine_dir());
        std::vector<std::string> args = repair_args();
        args[4] = std::string(upper_braced);
        const json::Value answer = envelope(args);
        if (c.code.empty()) {
            EXPECT_EQ(answer["data"]["target_profile"], c.message) << answer;
            continue;
        }
        EXPECT_EQ(answer["error"]["code"], c.code) << answer;
        EXPECT_EQ(answer["error"]["message"], c.message);
        EXPECT_THAT(stored().rules, IsEmpty());
    }
}

TEST_F(FirewallRun, APublicNetworkAddsItsBitToTheManagedRulesThroughStagingCopies) {
    network_.rule(ours("Vokta.Lan.Tcp", platform::protocol_tcp, platform::profile_private));
    write_machine();
    const json::Value answer = envelope(repair_args({"UDP", "tcp", "udp"}));
    ASSERT_EQ(answer["ok"], true) << answer;
    const json::Value& data = answer["data"];
    EXPECT_EQ(data["kind"], "firewall_repair");
    EXPECT_THAT(texts(data["requested_protocols"]), ElementsAre("tcp", "udp"));
    EXPECT_EQ(data["target_profile"], "public");
    EXPECT_THAT(texts(data["completed_actions"]),
                ElementsAre("stage:tcp", "stage:udp", "managed_allow:tcp", "managed_allow:udp"));
    EXPECT_THAT(texts(data["failed_actions"]), IsEmpty());
    EXPECT_THAT(texts(data["rollback_actions"]), IsEmpty());
    EXPECT_THAT(texts(data["remaining_staging_rules"]), IsEmpty());

    const auto after = stored();
    EXPECT_THAT(names_of(after), ElementsAre("Vokta.Lan.Tcp", "Vokta.Lan.Udp"));
    const RuleRecord* tcp = named(after, "Vokta.Lan.Tcp");
    ASSERT_NE(tcp, nullptr);
    EXPECT_EQ(tcp->text(RuleText::Description),
              "Vokta managed LAN allow rule; schema=1; marker=vokta-firewall-managed-v1");
    EXPECT_EQ(tcp->text(RuleText::ApplicationName), program());
    EXPECT_EQ(tcp->number(RuleNumber::Protocol), 6);
    EXPECT_EQ(tcp->text(RuleText::LocalPorts), "");
    EXPECT_EQ(tcp->text(RuleText::RemotePorts), "");
    EXPECT_EQ(tcp->text(RuleText::LocalAddresses), "*");
    EXPECT_EQ(tcp->text(RuleText::RemoteAddresses), "LocalSubnet");
    EXPECT_EQ(tcp->number(RuleNumber::Direction), 1);
    EXPECT_EQ(tcp->text(RuleText::InterfaceTypes), "All");
    EXPECT_EQ(tcp->text(RuleText::Grouping), "Vokta");
    EXPECT_EQ(tcp->number(RuleNumber::Profiles), 6);
    EXPECT_EQ(tcp->number(RuleNumber::Action), 1);
    EXPECT_TRUE(tcp->enabled);
    EXPECT_EQ(*named(after, "Vokta.Lan.Udp"), ours("Vokta.Lan.Udp", platform::protocol_udp, platform::profile_public));
}

TEST_F(FirewallRun, ARuleUnderAManagedNameThatIsNotOursStopsTheRepairUnchanged) {
    RuleRecord unmarked = ours("Vokta.Lan.Tcp", platform::protocol_tcp, platform::profile_private);
    unmarked.text(RuleText::Description) = "Allow Vokta";
    RuleRecord foreign = ours("Vokta.Lan.Tcp", platform::protocol_tcp, platform::profile_private);
    foreign.text(RuleText::ApplicationName) = "c:\\games\\other.exe";
    struct Case {
        std::string what;
        RuleRecord tcp;
        std::optional<platform::FirewallFailure> failure;
        std::string message;
    };
    const std::vector<Case> cases{
        {"no marker", unmarked, {}, "Vokta.Lan.Tcp"},
        {"another program", foreign, {}, "Vokta.Lan.Tcp"},
        {"unreadable description", ours("Vokta.Lan.Tcp", platform::protocol_tcp, 2),
         platform::FirewallFailure{FirewallOperation::Read, "Vokta.Lan.Tcp", "Description", kDenied}, "Vokta.Lan.Tcp"},
        {"the domain bit",
         ours("Vokta.Lan.Tcp", platform::protocol_tcp, 3),
         {},
         "managed rule has an unsafe profile mask"},
        {"no profile", ours("Vokta.Lan.Tcp", platform::protocol_tcp, 0), {}, "managed rule has an unsafe profile mask"},
        {"all profiles",
         ours("Vokta.Lan.Tcp", platform::protocol_tcp, platform::profiles_all),
         {},
         "managed rule has an unsafe profile mask"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::FirewallMachine firewall;
        firewall.connection(std::string(fixtures::lan_adapter), 0)
            .rule(ours("Vokta.Lan.Udp", platform::protocol_udp, 2))
            .rule(c.tcp);
        if (c.failure)
            firewall.failure(c.failure->operation, c.failure->rule, c.failure->hresult, {}, c.failure->property);
        testing::MachineBuilder machine;
        machine.elevated("vokta-driver-helper");
        firewall.add_to(machine);
        machine.write(machine_dir());
        const json::Value answer = envelope(repair_args());
        EXPECT_EQ(answer["error"]["code"], "unsafe_rule_name_collision") << answer;
        EXPECT_EQ(answer["error"]["message"], c.message);
        EXPECT_EQ(stored(), firewall.firewall());
    }
}

TEST_F(FirewallRun, AFailedStagingRuleLeavesTheManagedRulesAndNoStagingRule) {
    struct Case {
        std::string what;
        platform::FirewallFailure failure;
        std::string code;
        std::string message;
    };
    const std::vector<Case> cases{
        {"tcp staging add",
         {FirewallOperation::Add, "Vokta.Lan.Stage.*.tcp", {}, kDenied},
         "staging_failed",
         "create_stage:tcp:0x80070005"},
        {"udp staging add after tcp's",
         {FirewallOperation::Add, "Vokta.Lan.Stage.*.udp", {}, kDenied},
         "staging_failed",
         "create_stage:udp:0x80070005"},
        {"udp staging not kept as built",
         {FirewallOperation::Read, "Vokta.Lan.Stage.*.udp", "Profiles", kDenied},
         "staging_failed",
         "verify_stage:udp"},
        {"udp staging object not built",
         {FirewallOperation::Write, "Vokta.Lan.Stage.*.udp", "Grouping", kDenied},
         "firewall_write_failed",
         "0x80070005"},
        {"no rule object", {FirewallOperation::CreateRule, {}, {}, kDenied}, "rule_create_failed", "0x80070005"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::FirewallMachine firewall;
        firewall.connection(std::string(fixtures::lan_adapter), 0)
            .rule(ours("Vokta.Lan.Tcp", platform::protocol_tcp, 2))
            .rule(ours("Vokta.Lan.Udp", platform::protocol_udp, 2))
            .failure(c.failure.operation, c.failure.rule, c.failure.hresult, {}, c.failure.property);
        testing::MachineBuilder machine;
        machine.elevated("vokta-driver-helper");
        firewall.add_to(machine);
        machine.write(machine_dir());
        const json::Value answer = envelope(repair_args());
        EXPECT_EQ(answer["error"]["code"], c.code) << answer;
        EXPECT_EQ(answer["error"]["message"], c.message);
        EXPECT_EQ(stored(), firewall.firewall());
    }
}

TEST_F(FirewallRun, AFailedFinalStepRollsBackToTheRulesThatWereThere) {
    struct Case {
        std::string what;
        platform::FirewallFailure failure;
        bool udp_before = true;
        std::string message;
        std::vector<std::string> completed;
        std::vector<std::string> rollback;
    };
    const std::vector<Case> cases{
        {.what = "tcp's final add",
         .failure = {FirewallOperation::Add, "Vokta.Lan.Tcp", {}, kDenied, {}, 1},
         .message = "write_final:tcp:0x80070005",
         .completed = {"stage:tcp", "stage:udp"},
         .rollback = {"restore_managed:tcp:ok"}},
        {.what = "udp's final add after tcp was replaced",
         .failure = {FirewallOperation::Add, "Vokta.Lan.Udp", {}, kDenied, {}, 1},
         .message = "write_final:udp:0x80070005",
         .completed = {"stage:tcp", "stage:udp", "managed_allow:tcp"},
         .rollback = {"removed_partial:Vokta.Lan.Tcp", "restore_managed:tcp:ok", "restore_managed:udp:ok"}},
        {.what = "tcp's old rule not removable",
         .failure = {FirewallOperation::Remove, "Vokta.Lan.Tcp", {}, kDenied},
         .message = "remove_managed:tcp:0x80070005",
         .completed = {"stage:tcp", "stage:udp"},
         .rollback = {}},
        {.what = "a new udp rule not kept as built",
         .failure = {FirewallOperation::Read, "Vokta.Lan.Udp", "Profiles", kDenied},
         .udp_before = false,
         .message = "verify_final:udp",
         .completed = {"stage:tcp", "stage:udp", "managed_allow:tcp"},
         .rollback = {"removed_partial:Vokta.Lan.Tcp", "removed_partial:Vokta.Lan.Udp", "restore_managed:tcp:ok"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::FirewallMachine firewall;
        firewall.connection(std::string(fixtures::lan_adapter), 0)
            .rule(ours("Vokta.Lan.Tcp", platform::protocol_tcp, 2))
            .failure(c.failure.operation, c.failure.rule, c.failure.hresult, c.failure.times, c.failure.property);
        if (c.udp_before) firewall.rule(ours("Vokta.Lan.Udp", platform::protocol_udp, 2));
        testing::MachineBuilder machine;
        machine.elevated("vokta-driver-helper");
        firewall.add_to(machine);
        machine.write(machine_dir());
        const json::Value answer = envelope(repair_args());
        const json::Value& error = answer["error"];
        EXPECT_EQ(error["code"], "repair_failed") << answer;
        EXPECT_EQ(error["message"], c.message);
        EXPECT_EQ(json::to_string(error["details"]),
                  json::to_string(json::map_object({{"completedActions", c.completed},
                                                    {"remainingStagingRules", json::Value::array()},
                                                    {"rollbackActions", c.rollback}})));
        auto after = stored();
        auto before = firewall.firewall();
        std::erase_if(before.failures, [](const platform::FirewallFailure& f) { return f.times.has_value(); });
        std::ranges::sort(after.rules, {}, [](const RuleRecord& rule) { return rule.text(RuleText::Name); });
        EXPECT_EQ(after, before);
    }
}

TEST_F(FirewallRun, AStagingRuleThatCannotBeRemovedIsNamedAndLeftToTheCleanUp) {
    network_.failure(FirewallOperation::Remove, "Vokta.Lan.Stage.*.tcp", kDenied);
    write_machine();
    const json::Value answer = envelope(repair_args());
    ASSERT_EQ(answer["ok"], true) << answer;
    const auto remaining = texts(answer["data"]["remaining_staging_rules"]);
    ASSERT_EQ(remaining.size(), 1u);
    EXPECT_TRUE(std::regex_match(remaining[0], std::regex(R"(Vokta\.Lan\.Stage\.[0-9a-f]{32}\.tcp)"))) << remaining[0];
    EXPECT_THAT(names_of(stored()), ElementsAre(remaining[0], "Vokta.Lan.Tcp", "Vokta.Lan.Udp"));

    const json::Value cleaned = envelope({"firewall-cleanup", "--exe-path", exe()});
    ASSERT_EQ(cleaned["ok"], true) << cleaned;
    EXPECT_THAT(texts(cleaned["data"]["removed_rules"]), ElementsAre("Vokta.Lan.Tcp", "Vokta.Lan.Udp"));
    EXPECT_THAT(texts(cleaned["data"]["skipped_rules"]), ElementsAre(remaining[0] + ":remove_failed"));
}

TEST_F(FirewallRun, CleanUpRemovesOnlyTheManagedAndStagingRulesOfTheProgram) {
    RuleRecord foreign = ours("Vokta.Lan.Tcp", platform::protocol_tcp, 2);
    foreign.text(RuleText::ApplicationName) = "c:\\games\\other.exe";
    RuleRecord unmarked_stage = ours("Vokta.Lan.Stage.x.udp", platform::protocol_udp, 2);
    unmarked_stage.text(RuleText::Description) = "";
    network_.rule(foreign)
        .rule(ours("Vokta.Lan.Udp", platform::protocol_udp, 4))
        .rule(ours("Vokta.Lan.Stage.0f1e2d3c4b5a4968a766554433221100.tcp", platform::protocol_tcp, 4))
        .rule(ours("vokta.lan.tcp", platform::protocol_tcp, 4))
        .rule(ours("Other", platform::protocol_tcp, 4))
        .rule(unmarked_stage);
    write_machine();
    const json::Value answer = envelope({"firewall-cleanup", "--exe-path", exe()});
    ASSERT_EQ(answer["ok"], true) << answer;
    EXPECT_EQ(answer["data"]["kind"], "firewall_cleanup");
    EXPECT_THAT(texts(answer["data"]["removed_rules"]),
                ElementsAre("Vokta.Lan.Udp", "Vokta.Lan.Stage.0f1e2d3c4b5a4968a766554433221100.tcp"));
    EXPECT_THAT(texts(answer["data"]["skipped_rules"]),
                ElementsAre("Vokta.Lan.Tcp:application_mismatch", "Vokta.Lan.Stage.x.udp:application_mismatch"));
    EXPECT_THAT(names_of(stored()), ElementsAre("Other", "Vokta.Lan.Stage.x.udp", "Vokta.Lan.Tcp", "vokta.lan.tcp"));

    struct Case {
        std::string what;
        std::function<void(testing::FirewallMachine&)> machine;
        bool elevated;
        std::string code;
        std::string message;
    };
    const std::vector<Case> failures{
        {"not elevated", [](auto&) {}, false, "not_elevated", "root rights required"},
        {"COM fails", [](auto& m) { m.com_init_error("0x8001010E"); }, true, "com_init_failed", "HRESULT(0x8001010E)"},
        {"no policy object", [](auto& m) { m.failure(FirewallOperation::Open, {}, kDenied); }, true,
         "firewall_unavailable", "0x80070005"},
        {"no enumerator", [](auto& m) { m.failure(FirewallOperation::Enumerate, {}, kDenied); }, true,
         "firewall_write_failed", "0x80070005"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.what);
        testing::FirewallMachine firewall;
        firewall.rule(ours("Vokta.Lan.Tcp", platform::protocol_tcp, 2));
        c.machine(firewall);
        testing::MachineBuilder machine;
        if (c.elevated) machine.elevated("vokta-driver-helper");
        firewall.add_to(machine);
        machine.write(machine_dir());
        const json::Value failed = envelope({"firewall-cleanup", "--exe-path", exe()});
        EXPECT_EQ(failed["error"]["code"], c.code) << failed;
        EXPECT_EQ(failed["error"]["message"], c.message);
        EXPECT_EQ(stored(), firewall.firewall());
    }
}

// The desktop starts the repair elevated with these arguments and reads the response file.
TEST_F(FirewallRun, TheDesktopsCallIsAnsweredInTheResponseFile) {
    write_machine();
    const std::string trace = "6f1c2a9e-3b4d-4e5f-8a7b-0c1d2e3f4a5b";
    const std::filesystem::path answer_file = root() / ("vokta-driver-helper-" + trace + ".json");
    const std::vector<std::string> args{"--trace-id",
                                        trace,
                                        "firewall-repair",
                                        "--exe-path",
                                        exe(),
                                        "--interface-id",
                                        std::string(fixtures::lan_adapter),
                                        "--expected-plan-fingerprint",
                                        std::string(kFingerprint),
                                        "--protocol",
                                        "tcp",
                                        "--protocol",
                                        "udp",
                                        "--response-file",
                                        answer_file.string()};
    const auto outcome = run(args);
    EXPECT_EQ(outcome.exit_code, 0);
    const std::string filed = platform::read_file(answer_file).value();
    EXPECT_EQ(filed + "\n", outcome.stdout_text);
    const json::Value answer = json::parse(filed).value();
    EXPECT_EQ(answer["trace_id"], trace);
    EXPECT_EQ(answer["data"]["kind"], "firewall_repair");

    network_.modify_state(1);
    write_machine();
    const json::Value blocked = json::parse(run(args).stdout_text).value();
    EXPECT_EQ(blocked["error"]["code"], "policy_blocked");
    EXPECT_EQ(blocked["trace_id"], trace);
}

}  // namespace
}  // namespace vokta::driver_helper
