// The whole repair on a simulated machine: the inspection finds no allow rule, the plan and the
// elevated run of the real driver helper write "Vokta.Lan.Tcp", and the next preflight lets the
// port in.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "desktop/drivers/helper/helper_runner.hpp"
#include "desktop/lan/firewall/firewall_repair.hpp"
#include "desktop/lan/firewall/firewall_test_support.hpp"
#include "platform/firewall/firewall_policy.hpp"
#include "platform/device_nodes/machine_folder.hpp"
#include "platform/environment.hpp"
#include "testing/scratch_folder.hpp"
#include "testing/simulated_windows/firewall_machine.hpp"
#include "testing/tree_path.hpp"

namespace vokta::firewall {
namespace {

namespace fs = std::filesystem;

TEST(FirewallEndToEnd, MissingAllowIsRepairedByTheHelper) {
    vokta::testing::ScratchFolder scratch;
    const fs::path app = scratch.path() / "app";
    const fs::path machine_dir = scratch.path() / "machine";
    const fs::path temp = scratch.path() / "tmp";
    fs::create_directories(app / "helper");
    fs::create_directories(temp);
    vokta::testing::write_file(app / "helper" / "vokta", "");
    // The desktop program and the helper are installed in app/helper; the runner finds a wrapper in
    // app that hands the helper the simulated machine (an elevated start does not pass our variables).
    fs::copy_file(vokta::testing::tree_path(VOKTA_DRIVER_HELPER_EXE), app / "helper" / "vokta-driver-helper");
    vokta::testing::write_file(app / "vokta-driver-helper",
                               "#!/bin/sh\nVOKTA_SIMULATED_WINDOWS='" + machine_dir.string() + "' exec '" +
                                   (app / "helper" / "vokta-driver-helper").string() + "' \"$@\"\n");
    fs::permissions(app / "vokta-driver-helper", fs::perms::owner_all);
    vokta::testing::MachineBuilder machine;
    machine.elevated("vokta-driver-helper");
    vokta::testing::FirewallMachine()
        .connection(std::string(vokta::testing::fixtures::lan_adapter), platform::network_category_private)
        .add_to(machine);
    machine.write(machine_dir);
    auto variables = std::make_shared<platform::MapEnvironment>();
    variables->set(std::string(platform::simulated_windows_variable), machine_dir.string());
    variables->set("TMPDIR", temp.string());
    const platform::ScopedEnvironment environment(variables);

    testing::Network network;
    ASSERT_EQ(lan_network::selected_candidate(*network.selection)->interface_id, vokta::testing::fixtures::lan_adapter);
    auto worker = std::make_shared<win_com::ComWorker>();
    FirewallServices services = host_firewall_services(worker);
    services.exe_paths = [exe = (app / "helper" / "vokta").string()] { return executable_paths_of(exe); };
    FirewallState state(services);
    state.set_repair_capability(true);
    const PortReader ports = [] { return LanPorts{8421, std::nullopt}; };

    const auto before = preflight(testing::wifi_id, *network.selection, ports, state);
    EXPECT_EQ(before["tcp"]["verdict"], "missing_allow");
    EXPECT_EQ(before["tcp"]["repairMode"], "elevated_check");
    const auto plan = build_repair_request(testing::wifi_id, {Protocol::Tcp}, *network.selection, ports, state);
    ASSERT_TRUE(plan) << plan.error();

    helper::HelperSearch search;
    search.current_exe = [exe = app / "vokta"] { return platform::Result<fs::path>(exe); };
    search.current_dir = [] { return std::optional<fs::path>(); };
    helper::DriverHelperState helper(std::move(search));
    const ElevatedRun run = [&](const std::vector<std::string>& args, std::chrono::nanoseconds timeout) {
        return helper::run_helper_elevated(helper, args, timeout);
    };
    const auto answer = run_repair(
        RepairRequest{std::string(testing::wifi_id), {Protocol::Tcp}, plan->plan_fingerprint}, *network.selection,
        ports, state, run, platform::system_random());
    ASSERT_EQ(answer["ok"], true) << json::to_string(answer);

    const auto stored = vokta::testing::stored_firewall(machine_dir);
    EXPECT_TRUE(std::ranges::any_of(stored.rules, [](const platform::RuleRecord& rule) {
        return rule.text(platform::RuleText::Name) == "Vokta.Lan.Tcp";
    }));
    const auto after = preflight(testing::wifi_id, *network.selection, ports, state);
    EXPECT_EQ(after["tcp"]["verdict"], "rules_allow") << json::to_string(after["rules"]);
    worker->shut_down();
}

}  // namespace
}  // namespace vokta::firewall
