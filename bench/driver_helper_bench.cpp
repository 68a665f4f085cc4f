// The driver helper's two costs the desktop side waits on: one scan of a busy machine with every
// dossier built (1,000 nodes held in memory: 250 composite devices of a parent and three
// interfaces; target under 5 ms), and one whole `status` run of the real program, from the
// spawn to its exit (target: median under 30 ms).
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "bench/sample_count.hpp"
#include "bench/wait_until.hpp"
#include "driver-helper/enumerate.hpp"
#include "platform/child_process.hpp"
#include "platform/device_nodes/node_list.hpp"
#include "testing/scratch_folder.hpp"
#include "testing/simulated_windows/machine_builder.hpp"
#include "testing/tree_path.hpp"

namespace {

using vokta::testing::NodeSpec;

vokta::json::Value texts(std::initializer_list<std::string> values) {
    vokta::json::Value out = vokta::json::Value::array();
    for (const std::string& value : values) out.push_back(value);
    return out;
}

NodeSpec node(const std::string& device, const std::optional<std::string>& mi, const std::string& compatible,
              const std::string& service) {
    const std::string id = mi ? device + "&MI_" + *mi : device;
    NodeSpec spec;
    spec.instance_id = id + "\\6&1&0&" + mi.value_or("P");
    spec.registry = {{"SPDRP_HARDWAREID", texts({id + "&REV_0440", id})},
                     {"SPDRP_COMPATIBLEIDS", texts({compatible, "USB\\Class_FF"})},
                     {"SPDRP_SERVICE", service},
                     {"SPDRP_FRIENDLYNAME", "Device " + id},
                     {"SPDRP_MFG", "Maker"}};
    spec.device = {{"DEVPKEY_Device_BusReportedDeviceDesc", "Phone"}};
    return spec;
}

std::vector<vokta::platform::ListedNode> busy_machine() {
    vokta::testing::MachineBuilder machine;
    for (int d = 0; d < 250; ++d) {
        const std::string device = fmt::format("USB\\VID_18D1&PID_{:04X}", d);
        machine.node(node(device, std::nullopt, "USB\\COMPOSITE", "usbccgp"))
            .node(node(device, "00", "USB\\Class_06&SubClass_01&Prot_01", "WUDFWpdMtp"))
            .node(node(device, "01", "USB\\Class_FF&SubClass_42&Prot_01", "WinUSB"))
            .node(node(device, "02", "USB\\Class_FF&SubClass_42&Prot_03", "vendor"));
    }
    return machine.listed_nodes();
}

void BM_ScanThousandNodesWithDossiers(benchmark::State& state) {
    const vokta::platform::NodeList set(busy_machine(), 1);
    const std::vector<std::string> vids{"18d1"};
    std::size_t listed = 0;
    for (auto _ : state) {
        const auto records = vokta::driver_helper::enumerate::scan_nodes(set, vids, {});
        listed = records.size();
        benchmark::DoNotOptimize(records.data());
    }
    state.counters["records"] = static_cast<double>(listed);
}
BENCHMARK(BM_ScanThousandNodesWithDossiers)->Unit(benchmark::kMillisecond);

void BM_StatusRunSpawnToExit(benchmark::State& state) {
    const vokta::testing::ScratchFolder folder;
    vokta::testing::MachineBuilder().write(folder.path());
    vokta::platform::ProcessSpec spec{
        .argv = {vokta::testing::tree_path(VOKTA_DRIVER_HELPER_EXE), "status", "--trace-id", "bench"}};
    spec.environment["VOKTA_SIMULATED_WINDOWS"] = folder.path().string();
    spec.timeout = vokta::bench::arrival_wait;
    spec.kill_wait = vokta::bench::arrival_wait;
    for (auto _ : state) {
        const auto outcome = vokta::platform::run_process(spec);
        if (outcome && outcome->timed_out) {
            vokta::bench::missed_deadline(state, "the helper's status run did not end", vokta::bench::arrival_wait);
            break;
        }
        if (!outcome || outcome->exit_code != 0) {
            state.SkipWithError("the helper did not answer");
            break;
        }
    }
}
BENCHMARK(BM_StatusRunSpawnToExit)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(vokta::bench::sample_count(20))
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
