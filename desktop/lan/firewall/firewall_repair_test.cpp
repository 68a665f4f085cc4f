// The repair with a recording stand-in for the elevated helper run: what the helper is given,
// which answers the desktop makes itself, and that every run clears the cached inspection.
#include "desktop/lan/firewall/firewall_repair.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "desktop/lan/firewall/firewall_test_support.hpp"
#include "platform/device_nodes/windows_command_line.hpp"
#include "testing/fake_random.hpp"

namespace vokta::firewall {
namespace {

using testing::wifi_id;

struct RecordingRun {
    std::vector<std::vector<std::string>> calls;
    std::vector<std::chrono::nanoseconds> timeouts;
    helper::HelperRunResult answer = *json::parse(R"({"ok":true,"data":{"kind":"firewall_repair"},"trace_id":"t"})");

    ElevatedRun run() {
        return [this](const std::vector<std::string>& args, std::chrono::nanoseconds timeout) {
            calls.push_back(args);
            timeouts.push_back(timeout);
            return answer;
        };
    }
};

class Repair : public ::testing::Test {
protected:
    Repair() { state_.set_repair_capability(true); }

    std::string current_fingerprint(std::vector<Protocol> protocols) {
        auto plan = build_repair_request(wifi_id, protocols, *network_.selection, reader(), state_);
        EXPECT_TRUE(plan);
        return plan ? plan->plan_fingerprint : std::string();
    }
    json::Value repair(std::vector<Protocol> protocols, std::string fingerprint, std::string_view id = wifi_id) {
        return run_repair(RepairRequest{std::string(id), std::move(protocols), std::move(fingerprint)},
                          *network_.selection, reader(), state_, recorder_.run(), random_);
    }
    PortReader reader() {
        return [] { return LanPorts{8421, 50505}; };
    }
    bool cached() {
        const int before = firewall_.inspections;
        (void)preflight(wifi_id, *network_.selection, reader(), state_);
        return firewall_.inspections == before;
    }

    testing::Network network_;
    testing::ScriptedFirewall firewall_;
    FirewallState state_{firewall_.services()};
    RecordingRun recorder_;
    vokta::testing::SequenceRandom random_{{0x12, 0x34, 0x56, 0x78, 0x9a}};
};

bool is_trace_id(const json::Value& value) {
    if (!value.is_string()) return false;
    const auto text = value.get<std::string>();
    return text.size() == 36 && text[8] == '-' && text[14] == '4';
}

TEST_F(Repair, TheHelperGetsThePlanAndItsAnswerGoesBackUnchanged) {
    const auto answer = repair({Protocol::Udp, Protocol::Tcp}, current_fingerprint({Protocol::Tcp, Protocol::Udp}));
    EXPECT_EQ(answer, recorder_.answer.value());
    ASSERT_EQ(recorder_.calls.size(), 1u);
    const auto& args = recorder_.calls.front();
    ASSERT_EQ(args.size(), 13u);
    EXPECT_EQ(args[0], "firewall-repair");
    EXPECT_EQ(args[1], "--trace-id");
    EXPECT_TRUE(is_trace_id(args[2]));
    EXPECT_EQ(std::vector(args.begin() + 3, args.end()),
              (std::vector<std::string>{"--exe-path", "C:\\Program Files\\Vokta\\Vokta.exe", "--interface-id",
                                        std::string(wifi_id), "--expected-plan-fingerprint",
                                        current_fingerprint({Protocol::Tcp, Protocol::Udp}), "--protocol", "tcp",
                                        "--protocol", "udp"}));
    EXPECT_EQ(recorder_.timeouts.front(), std::chrono::seconds(120));
}

// The raw path goes to the helper as it is; the runner's quoting must keep it one argument, also
// when it ends in a backslash that would otherwise escape the closing quote.
TEST_F(Repair, AnExePathWithBlanksReachesTheHelperAsOneArgument) {
    const std::string paths[] = {R"(C:\Program Files\Vokta\)", R"(C:\Program Files\Vokta\Vokta.exe)"};
    for (const std::string& raw : paths) {
        SCOPED_TRACE(raw);
        FirewallServices services = firewall_.services();
        services.exe_paths = [raw] { return ExePaths{raw, std::string(testing::exe_normalized)}; };
        FirewallState state(services);
        state.set_repair_capability(true);
        const auto plan = build_repair_request(wifi_id, {Protocol::Tcp}, *network_.selection, reader(), state);
        ASSERT_TRUE(plan);
        recorder_.calls.clear();
        (void)run_repair(RepairRequest{std::string(wifi_id), {Protocol::Tcp}, plan->plan_fingerprint},
                         *network_.selection, reader(), state, recorder_.run(), random_);
        ASSERT_EQ(recorder_.calls.size(), 1u);
        auto sent = recorder_.calls.front();
        sent.insert(sent.end(), {"--response-file", R"(C:\Users\A B\AppData\Local\Temp\vokta-driver-helper-1.json)"});
        const auto received = platform::split_windows_parameters(helper::helper_parameters(sent));
        EXPECT_EQ(received, sent);
        ASSERT_GE(received.size(), 5u);
        EXPECT_EQ(received[3], "--exe-path");
        EXPECT_EQ(received[4], raw);
    }
}

TEST_F(Repair, AnswersTheDesktopMakesItself) {
    const auto code_of = [](const json::Value& answer) { return answer["error"]["code"].get<std::string>(); };
    const auto message_of = [](const json::Value& answer) { return answer["error"]["message"].get<std::string>(); };

    const auto stale = repair({Protocol::Tcp}, "sha256:" + std::string(64, '0'));
    EXPECT_EQ(code_of(stale), "environment_changed");
    EXPECT_EQ(message_of(stale), "repair plan changed before elevation");
    EXPECT_EQ(json::to_string(stale).substr(0, 10), R"({"error":{)");
    EXPECT_EQ(stale["ok"], false);
    EXPECT_TRUE(is_trace_id(stale["trace_id"]));
    EXPECT_TRUE(cached());

    const auto planned = current_fingerprint({Protocol::Tcp});
    ASSERT_TRUE(lan_network::select(*network_.selection, {}, testing::ethernet_id));
    const auto moved = repair({Protocol::Tcp}, planned);
    EXPECT_EQ(code_of(moved), "environment_changed");
    EXPECT_EQ(message_of(moved), "repair plan is no longer valid");

    const auto empty = repair({}, planned);
    EXPECT_EQ(code_of(empty), "empty_protocols");
    EXPECT_EQ(message_of(empty), "repair plan is no longer valid");
    EXPECT_TRUE(recorder_.calls.empty());

    FirewallState incapable(firewall_.services());
    const auto refused = run_repair(RepairRequest{std::string(wifi_id), {}, ""}, *network_.selection, reader(),
                                    incapable, recorder_.run(), random_);
    EXPECT_EQ(code_of(refused), "helper_incompatible");
    EXPECT_EQ(message_of(refused), "firewall repair capability unavailable");
    EXPECT_TRUE(recorder_.calls.empty());
}

TEST_F(Repair, RunFailuresAndEveryAnswerClearTheCache) {
    const struct {
        std::string code, expected;
    } cases[] = {
        {"helper_decode_failed", "helper_incompatible"},
        {"helper_empty_output", "helper_incompatible"},
        {"helper_spawn_failed", "helper_incompatible"},
        {"uac_cancelled", "uac_cancelled"},
        {"helper_not_found", "helper_not_found"},
        {"helper_timeout", "helper_timeout"},
        {"helper_elevation_failed", "helper_elevation_failed"},
    };
    for (const auto& c : cases) {
        recorder_.answer = std::unexpected(helper::HelperRunError{c.code, "message of " + c.code});
        const auto answer = repair({Protocol::Tcp}, current_fingerprint({Protocol::Tcp}));
        EXPECT_EQ(answer["error"]["code"], c.expected) << c.code;
        EXPECT_EQ(answer["error"]["message"], "message of " + c.code) << c.code;
        EXPECT_EQ(answer["trace_id"], recorder_.calls.back()[2]) << c.code;
        EXPECT_FALSE(cached()) << c.code;
    }
    recorder_.answer = *json::parse(R"({"ok":false,"error":{"code":"rule_changed","message":"m","details":null}})");
    EXPECT_EQ(repair({Protocol::Tcp}, current_fingerprint({Protocol::Tcp})), recorder_.answer.value());
    EXPECT_FALSE(cached());
}

}  // namespace
}  // namespace vokta::firewall
