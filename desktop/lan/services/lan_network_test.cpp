// The interface selection over fake adapters and networks: usable addresses, kinds, the ranking,
// the JSON view, the selection file, the generation, and the simulated machine's network list.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/json/decode.hpp"
#include "desktop/lan/services/lan_network_file.hpp"
#include "desktop/lan/services/lan_network_host.hpp"
#include "desktop/lan/services/lan_network_ranking.hpp"
#include "desktop/lan/services/lan_network_state.hpp"
#include "desktop/lan/services/lan_network_test_support.hpp"
#include "platform/device_nodes/machine_folder.hpp"
#include "platform/environment.hpp"
#include "testing/scratch_folder.hpp"
#include "testing/simulated_windows/network_machine.hpp"

namespace vokta::lan_network {
namespace {

using testing::adapter;
using testing::FakeMachine;
using testing::ip;

constexpr std::uint32_t kEthernet = 6;
constexpr std::uint32_t kWifi = 71;
constexpr std::uint32_t kTunnel = 131;

NetworkInfo network(std::string name, NetworkProfile profile, bool ipv4 = false) {
    return NetworkInfo{std::move(name), true, ipv4, profile};
}

TEST(LanNetworkRules, UsableAddresses) {
    const std::pair<AdapterIpv4, bool> cases[] = {
        {ip(192, 168, 1, 2), true},     {ip(10, 0, 0, 1, 8), true},      {ip(0, 1, 2, 3), false},
        {ip(127, 0, 0, 1, 8), false},   {ip(224, 0, 0, 1), false},       {ip(239, 255, 255, 250), false},
        {ip(240, 0, 0, 1), true},       {ip(223, 255, 0, 1), true},      {ip(169, 254, 3, 4, 16), false},
        {ip(169, 253, 3, 4, 16), true}, {ip(192, 168, 1, 2, 0), false},  {ip(192, 168, 1, 2, 1), true},
        {ip(192, 168, 1, 2, 32), true}, {ip(192, 168, 1, 2, 33), false},
    };
    for (const auto& [address, usable] : cases) {
        EXPECT_EQ(is_usable_ipv4(address), usable) << address.address.text() << "/" << int(address.prefix_length);
    }
}

TEST(LanNetworkRules, KindsByWordsThenType) {
    struct Case {
        std::uint32_t if_type;
        const char* description;
        const char* friendly;
        LanInterfaceKind kind;
    };
    const Case cases[] = {
        {kEthernet, "WireGuard Tunnel", "wg0", LanInterfaceKind::Vpn},
        {kEthernet, "Hyper-V Virtual Ethernet Adapter", "Ethernet 2", LanInterfaceKind::Virtual},
        {kEthernet, "HYPER-V VIRTUAL ETHERNET", "x", LanInterfaceKind::Virtual},
        {kTunnel, "Virtual tunnel", "t", LanInterfaceKind::Tunnel},
        {kTunnel, "Company link", "My VPN", LanInterfaceKind::Vpn},
        {23, "Dial-up", "ppp", LanInterfaceKind::Vpn},
        {kWifi, "Intel Wi-Fi 6 AX201", "Wi-Fi", LanInterfaceKind::Wifi},
        {kWifi, "", "vEthernet (WSL)", LanInterfaceKind::Virtual},
        {kEthernet, "Realtek PCIe GbE", "Ethernet", LanInterfaceKind::Ethernet},
        {kEthernet, "e1000e", "docker0", LanInterfaceKind::Virtual},
        {kEthernet, "", "OpenVPN TAP-Windows6", LanInterfaceKind::Vpn},
        {53, "", "odd", LanInterfaceKind::Unknown},
    };
    for (const Case& c : cases) {
        AdapterInfo info = adapter(c.friendly, c.if_type, ip(10, 0, 0, 2), false, 1, c.description);
        EXPECT_EQ(classify(info), c.kind) << c.description << " / " << c.friendly;
    }
}

TEST(LanNetworkRules, AdapterKeyDropsBracesAndCase) {
    EXPECT_EQ(adapter_key("{4A3B2C1D-AAAA-BBBB-CCCC-DDDDEEEEFFFF}"), "4a3b2c1d-aaaa-bbbb-cccc-ddddeeeeffff");
    EXPECT_EQ(adapter_key("{{Eth0}}"), "eth0");
    EXPECT_EQ(adapter_key("a{b}c"), "a{b}c");
}

struct ScanCase {
    const char* label;
    std::vector<AdapterInfo> adapters;
    NetworkList networks;
    std::optional<std::string> selected;
    LanSelectionReason reason;
    bool requires_confirmation;
    std::size_t candidates;
};

AdapterInfo down(AdapterInfo info) {
    info.up = false;
    return info;
}

AdapterInfo with_addresses(AdapterInfo info, std::vector<AdapterIpv4> addresses) {
    info.ipv4 = std::move(addresses);
    return info;
}

TEST(LanNetworkScan, PicksByTheRanking) {
    const ScanCase cases[] = {
        {"nothing up",
         {down(adapter("eth0", kEthernet, ip(192, 168, 1, 2), true))},
         {},
         std::nullopt,
         LanSelectionReason::None,
         false,
         0},
        {"only link-local and loopback",
         {adapter("eth0", kEthernet, ip(169, 254, 7, 7, 16), true), adapter("lo", 24, ip(10, 0, 0, 1)),
          adapter("lo2", kEthernet, ip(127, 0, 0, 1, 8))},
         {},
         std::nullopt,
         LanSelectionReason::None,
         false,
         0},
        {"prefix lengths out of range",
         {with_addresses(adapter("eth0", kEthernet, ip(0, 0, 0, 0)), {ip(192, 168, 1, 2, 0), ip(192, 168, 1, 3, 33)})},
         {},
         std::nullopt,
         LanSelectionReason::None,
         false,
         0},
        {"a WireGuard tunnel alone",
         {adapter("wg0", kEthernet, ip(10, 8, 0, 2), true, 5, "WireGuard Tunnel")},
         {},
         "wg0",
         LanSelectionReason::VpnOrVirtualFallback,
         true,
         1},
        {"smaller metric wins",
         {adapter("wifi", kWifi, ip(192, 168, 1, 2), true, 50),
          adapter("eth", kEthernet, ip(192, 168, 2, 2), true, 10)},
         {},
         "eth",
         LanSelectionReason::DefaultRoute,
         false,
         2},
        {"equal metrics: Wi-Fi over Ethernet",
         {adapter("eth", kEthernet, ip(192, 168, 2, 2), true, 10),
          adapter("wifi", kWifi, ip(192, 168, 1, 2), true, 10)},
         {},
         "wifi",
         LanSelectionReason::DefaultRoute,
         false,
         2},
        {"equal kinds: the first listed",
         {adapter("eth1", kEthernet, ip(192, 168, 2, 2), true, 10),
          adapter("eth2", kEthernet, ip(192, 168, 3, 2), true, 10)},
         {},
         "eth1",
         LanSelectionReason::DefaultRoute,
         false,
         2},
        {"connectivity beats a smaller metric without it",
         {adapter("plain", kEthernet, ip(192, 168, 2, 2), false, 1),
          adapter("online", kWifi, ip(192, 168, 1, 2), false, 90)},
         {{"online", {network("Cafe", NetworkProfile::Public, true)}}},
         "online",
         LanSelectionReason::BetterMetric,
         false,
         2},
        {"a virtual adapter with a gateway loses to any physical one",
         {adapter("vEthernet (Default Switch)", kEthernet, ip(172, 20, 0, 1), true, 1),
          adapter("eth", kEthernet, ip(192, 168, 2, 2), false, 90)},
         {},
         "eth",
         LanSelectionReason::OtherPhysical,
         false,
         2},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.label);
        FakeMachine machine;
        machine.set(c.adapters, c.networks);
        auto state = load_persisted_selection(std::nullopt, machine.sources());
        const SelectionView view = scan_candidates(*state);
        EXPECT_EQ(view.selected_interface_id, c.selected);
        EXPECT_EQ(view.selection_reason, c.reason);
        EXPECT_EQ(view.requires_confirmation, c.requires_confirmation);
        EXPECT_EQ(view.candidates.size(), c.candidates);
        const auto selected = selected_candidate(*state);
        EXPECT_EQ(selected ? std::optional(selected->interface_id) : std::nullopt, c.selected);
        EXPECT_EQ(view.generation, c.selected ? 2U : 1U);
    }
}

TEST(LanNetworkScan, TheViewInItsJsonForm) {
    FakeMachine machine;
    AdapterInfo wifi = adapter("{AB-Cd}", kWifi, ip(192, 168, 1, 20), true, 35, "Intel Wi-Fi");
    wifi.friendly_name = "Wi-Fi";
    wifi.ipv4.push_back(ip(169, 254, 1, 1, 16));
    wifi.ipv4.push_back(ip(10, 0, 0, 9, 8));
    machine.set({wifi, adapter("wg0", kEthernet, ip(10, 8, 0, 2), false, 5, "WireGuard Tunnel")},
                {{"ab-cd",
                  {network("Home", NetworkProfile::Public), network("  ", NetworkProfile::Private, true),
                   network("Home", NetworkProfile::Public), network("Office", NetworkProfile::Domain)}}});
    auto state = load_persisted_selection(std::nullopt, machine.sources());
    EXPECT_EQ(json::encode_text(scan_candidates(*state)),
              R"({"generation":2,"selectedInterfaceId":"{AB-Cd}","selectionReason":"default_route",)"
              R"("requiresConfirmation":false,"candidates":[)"
              R"({"interfaceId":"{AB-Cd}","name":"Wi-Fi","networkNames":["Home","Home","Office"],"kind":"wifi",)"
              R"("ipv4":"192.168.1.20","prefixLength":24,"profiles":["domain","private","public"],)"
              R"("isDefaultRoute":true,"recommended":true,"confidence":"high","metric":35,"hasInternet":true,)"
              R"("secondaryIpv4":["10.0.0.9"]},)"
              R"({"interfaceId":"wg0","name":"wg0","networkNames":[],"kind":"vpn","ipv4":"10.8.0.2",)"
              R"("prefixLength":24,"profiles":[],"isDefaultRoute":false,"recommended":false,"confidence":"low",)"
              R"("metric":5,"hasInternet":false}]})");
}

TEST(LanNetworkScan, AFailedAdapterQueryEndsTheSelection) {
    FakeMachine machine;
    machine.set({adapter("eth", kEthernet, ip(192, 168, 2, 2), true)});
    auto state = load_persisted_selection(std::nullopt, machine.sources());
    EXPECT_EQ(scan_candidates(*state).generation, 2U);
    machine.fail_adapter_query();
    const SelectionView view = scan_candidates(*state);
    EXPECT_EQ(view.generation, 3U);
    EXPECT_TRUE(view.candidates.empty());
    EXPECT_EQ(view.selected_interface_id, std::nullopt);
    EXPECT_EQ(view.selection_reason, LanSelectionReason::None);
    EXPECT_EQ(scan_candidates(*state).generation, 3U);
}

class LanSelectionFile : public ::testing::Test {
protected:
    std::string file_text() const {
        std::ifstream in(file_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    vokta::testing::ScratchFolder folder_;
    std::filesystem::path file_ = folder_.path() / "com.merzo.vokta" / std::string(selection_file_name);
    FakeMachine machine_;
};

TEST_F(LanSelectionFile, ReadsOnlyAWellFormedSelection) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {R"({"guid":"{AB}"})", "{AB}"},
        {R"( {"other":1,"guid":"eth0"} )", "eth0"},
        {R"(["eth0"])", "eth0"},
        {R"({})", std::nullopt},
        {R"({"guid":"a","guid":"b"})", std::nullopt},
        {R"({"guid":"a"} x)", std::nullopt},
        {R"({"guid":7})", std::nullopt},
        {R"(["a","b"])", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, id] : cases) EXPECT_EQ(parse_persisted_selection(text), id) << text;
    EXPECT_EQ(persisted_selection_text("{AB}"), R"({"guid":"{AB}"})");
}

TEST_F(LanSelectionFile, AUserChoiceInOtherCaseIsKeptInTheCandidatesOwnCase) {
    machine_.set(
        {adapter("Eth-A", kEthernet, ip(192, 168, 2, 2), true, 1), adapter("Wifi-B", kWifi, ip(192, 168, 1, 2))});
    auto state = load_persisted_selection(file_, machine_.sources());
    EXPECT_EQ(scan_candidates(*state).selected_interface_id, "Eth-A");
    EXPECT_EQ(file_text(), R"({"guid":"Eth-A"})");
    int changes = 0;
    const auto view = select(*state, [&] { ++changes; }, "WIFI-b");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->selected_interface_id, "Wifi-B");
    EXPECT_EQ(view->selection_reason, LanSelectionReason::UserSelected);
    EXPECT_EQ(view->generation, 3U);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(file_text(), R"({"guid":"Wifi-B"})");

    // Selecting it again changes nothing; a rescan keeps the user's choice.
    EXPECT_EQ(select(*state, [&] { ++changes; }, "Wifi-B")->generation, 3U);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(scan_candidates(*state).selection_reason, LanSelectionReason::UserSelected);

    // After a restart the choice comes back from the file.
    auto restarted = load_persisted_selection(file_, machine_.sources());
    const auto again = scan_candidates(*restarted);
    EXPECT_EQ(again.selected_interface_id, "Wifi-B");
    EXPECT_EQ(again.selection_reason, LanSelectionReason::Persisted);
}

TEST_F(LanSelectionFile, AnUnknownIdChangesNothing) {
    machine_.set({adapter("eth", kEthernet, ip(192, 168, 2, 2), true)});
    auto state = load_persisted_selection(file_, machine_.sources());
    (void)scan_candidates(*state);
    int changes = 0;
    const auto refused = select(*state, [&] { ++changes; }, "wlan0");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "unknown_interface");
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(state->generation(), 2U);
    EXPECT_EQ(selected_candidate(*state)->interface_id, "eth");
}

TEST_F(LanSelectionFile, AGoneChoiceFallsBackToTheRankingAndRewritesTheFile) {
    vokta::testing::write_file(file_, R"({"guid":"gone"})");
    machine_.set({adapter("eth", kEthernet, ip(192, 168, 2, 2), true), adapter("wifi", kWifi, ip(192, 168, 1, 2))});
    auto state = load_persisted_selection(file_, machine_.sources());
    const auto view = scan_candidates(*state);
    EXPECT_EQ(view.selected_interface_id, "eth");
    EXPECT_EQ(view.selection_reason, LanSelectionReason::DefaultRoute);
    EXPECT_EQ(file_text(), R"({"guid":"eth"})");

    // The user's choice vanishes in a rescan: forgotten, the ranking picks, and a rescan alone
    // never reports the change as a new selection.
    int changes = 0;
    ASSERT_TRUE(select(*state, [&] { ++changes; }, "wifi"));
    EXPECT_EQ(changes, 1);
    machine_.set({adapter("eth", kEthernet, ip(192, 168, 2, 2), true)});
    const auto rescanned = scan_candidates(*state);
    EXPECT_EQ(rescanned.selected_interface_id, "eth");
    EXPECT_EQ(rescanned.generation, 4U);
    EXPECT_EQ(changes, 1);
}

TEST_F(LanSelectionFile, AFailedWriteStillSelects) {
    vokta::testing::write_file(folder_.path() / "blocked", "a file where the folder should be");
    const auto blocked = folder_.path() / "blocked" / std::string(selection_file_name);
    machine_.set({adapter("eth", kEthernet, ip(192, 168, 2, 2), true)});
    auto state = load_persisted_selection(blocked, machine_.sources());
    EXPECT_EQ(scan_candidates(*state).selected_interface_id, "eth");
    EXPECT_EQ(selected_candidate(*state)->interface_id, "eth");
}

TEST(LanNetworkScan, ChangesOfAddressPrefixOrProfilesCountButNameAndKindDoNot) {
    struct Case {
        const char* label;
        AdapterInfo next;
        NetworkList networks;
        bool counts;
    };
    const AdapterInfo base = adapter("eth", kEthernet, ip(192, 168, 2, 2), true);
    AdapterInfo renamed = base;
    renamed.friendly_name = "Ethernet 3";
    renamed.description = "Hyper-V";  // now virtual
    AdapterInfo other_case = base;
    other_case.adapter_name = "ETH";
    const Case cases[] = {
        {"same", base, {}, false},
        {"name and kind", renamed, {}, false},
        {"id in other letter case", other_case, {}, false},
        {"address", adapter("eth", kEthernet, ip(192, 168, 2, 3), true), {}, true},
        {"prefix", adapter("eth", kEthernet, ip(192, 168, 2, 2, 16), true), {}, true},
        {"profiles", base, {{"eth", {network("Home", NetworkProfile::Private)}}}, true},
        {"network names alone", base, {{"eth", {network("Home", NetworkProfile::Public)}}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FakeMachine machine;
        machine.set({base}, {{"eth", {network("Office", NetworkProfile::Public)}}});
        auto state = load_persisted_selection(std::nullopt, machine.sources());
        EXPECT_EQ(scan_candidates(*state).generation, 2U);
        machine.set({c.next}, c.networks.empty() ? NetworkList{{"eth", {network("Office", NetworkProfile::Public)}}}
                                                 : c.networks);
        EXPECT_EQ(scan_candidates(*state).generation, c.counts ? 3U : 2U);
        EXPECT_EQ(selected_candidate(*state)->generation, c.counts ? 3U : 2U);
    }
}

// Network names and connectivity as the simulated machine's network list reports them.
TEST(LanNetworkHost, NetworksFromTheSimulatedMachine) {
    vokta::testing::ScratchFolder folder;
    const platform::ScopedEnvironment environment(std::make_shared<platform::MapEnvironment>(
        platform::MapEnvironment{{std::string(platform::simulated_windows_variable), folder.path().string()}}));
    vokta::testing::NetworkMachine()
        .connection(
            {.adapter_id = "{4A3B-00FF}", .category = 1, .name = "Home", .connected = true, .connectivity = 0x10})
        .connection(
            {.adapter_id = "{4a3b-00ff}", .category = 2, .name = "Corp", .connected = true, .connectivity = 0x01})
        .connection({.adapter_id = std::nullopt, .category = 2, .name = "Lost"})
        .connection({.adapter_id = "eth1", .category = 7})
        .write(folder.path());
    const auto list = read_network_list();
    ASSERT_TRUE(list) << list.error();
    EXPECT_EQ(*list, (NetworkList{{"4a3b-00ff",
                                   {NetworkInfo{"Home", true, true, NetworkProfile::Private},
                                    NetworkInfo{"Corp", true, false, NetworkProfile::Domain}}},
                                  {"eth1", {NetworkInfo{"", false, false, NetworkProfile::Public}}}}));

    // A failing list leaves the adapters without networks.
    vokta::testing::NetworkMachine().enum_error("0x80004005", "Unspecified error").write(folder.path());
    const auto failed = read_network_list();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "GetNetworkConnections: Unspecified error (0x80004005)");
    FakeMachine machine;
    machine.set({adapter("eth1", kEthernet, ip(192, 168, 2, 2))});
    ScanSources sources = machine.sources();
    sources.read_network_list = [] { return read_network_list(); };
    auto state = load_persisted_selection(std::nullopt, sources);
    const auto view = scan_candidates(*state);
    ASSERT_EQ(view.candidates.size(), 1U);
    EXPECT_TRUE(view.candidates[0].network_names.empty());
    EXPECT_TRUE(view.candidates[0].profiles.empty());
    EXPECT_FALSE(view.candidates[0].has_internet);
}

TEST(LanNetworkHost, AThrowingNetworkJobLeavesThatScanWithoutNetworksOnly) {
    FakeMachine machine;
    machine.set({adapter("eth1", kEthernet, ip(192, 168, 2, 2))});
    const auto worker = std::make_shared<win_com::ComWorker>();
    bool fail = true;
    ScanSources sources = machine.sources();
    sources.read_network_list = [&]() -> std::expected<NetworkList, std::string> {
        return worker->run_job([&]() -> NetworkList {
            if (fail) throw std::runtime_error("network list manager crashed");
            return NetworkList{{"eth1", {network("Home", NetworkProfile::Private, true)}}};
        });
    };
    auto state = load_persisted_selection(std::nullopt, sources);
    const auto without = scan_candidates(*state);
    ASSERT_EQ(without.candidates.size(), 1U);
    EXPECT_TRUE(without.candidates[0].network_names.empty());
    EXPECT_FALSE(without.candidates[0].has_internet);
    fail = false;
    const auto with = scan_candidates(*state);
    EXPECT_EQ(with.candidates[0].network_names, std::vector<std::string>{"Home"});
    EXPECT_TRUE(with.candidates[0].has_internet);
}

TEST(LanNetworkHost, HostAdapterTextsThatAreNoUtf8AreEmpty) {
    platform::HostAdapter host;
    host.adapter_name = "eth\xff";
    host.friendly_name = "Ethernet";
    host.description = "\xc3";
    host.ipv4 = {platform::AdapterAddress{platform::Ipv4Address{{192, 168, 1, 2}}, 24}};
    host.if_type = 6;
    host.up = true;
    const AdapterInfo info = adapter_info(host);
    EXPECT_EQ(info.adapter_name, "");
    EXPECT_EQ(info.friendly_name, "Ethernet");
    EXPECT_EQ(info.description, "");
    ASSERT_EQ(info.ipv4.size(), 1U);
    EXPECT_EQ(info.ipv4[0].prefix_length, 24);
}

}  // namespace
}  // namespace vokta::lan_network
