// The host's adapter source in a network namespace of the test's own: one veth interface with a
// test address and a default route, which the scan must find and pick. The outer test makes the
// namespace (unshare, without root) and runs this program again inside it for the inner test.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/json/decode.hpp"
#include "desktop/lan/services/com_worker.hpp"
#include "desktop/lan/services/lan_network_host.hpp"
#include "desktop/lan/services/lan_network_state.hpp"
#include "platform/child_process.hpp"
#include "platform/environment.hpp"

namespace vokta::lan_network {
namespace {

constexpr const char* kInsideVariable = "VOKTA_TEST_INSIDE_NETNS";

// Made inside the namespace: a veth pair with the test address on one end, sysfs of that
// namespace mounted over /sys so the interface types are its own.
constexpr const char* kNamespaceScript =
    "set -e\n"
    "export PATH=\"$PATH:/usr/sbin:/sbin\"\n"
    "ip link add veth-lan type veth peer name veth-peer\n"
    "mount -t sysfs sysfs /sys\n"
    "ip addr add 10.77.0.2/24 dev veth-lan\n"
    "ip link set veth-lan up\n"
    "ip link set veth-peer up\n"
    "ip route add default via 10.77.0.1 dev veth-lan\n"
    "exec \"$0\" --gtest_filter=HostSourceInsideNamespace.*\n";

TEST(HostSourceInsideNamespace, PicksTheVethInterface) {
    if (!platform::env()->get(kInsideVariable)) GTEST_SKIP() << "runs inside the namespace only";
    const auto worker = std::make_shared<win_com::ComWorker>();
    const auto state = load_persisted_selection(std::nullopt, host_scan_sources(worker));
    const SelectionView view = scan_candidates(*state);
    ASSERT_EQ(view.candidates.size(), 1U) << json::encode_text(view);
    const LanCandidate& candidate = view.candidates[0];
    EXPECT_EQ(candidate.interface_id, "veth-lan");
    EXPECT_EQ(candidate.ipv4, "10.77.0.2");
    EXPECT_EQ(candidate.prefix_length, 24);
    EXPECT_EQ(candidate.kind, LanInterfaceKind::Ethernet);
    EXPECT_TRUE(candidate.is_default_route);
    EXPECT_EQ(view.selected_interface_id, "veth-lan");
    EXPECT_EQ(view.selection_reason, LanSelectionReason::DefaultRoute);
    EXPECT_EQ(selected_candidate(*state)->ipv4.text(), "10.77.0.2");
}

TEST(HostSource, PicksTheInterfaceOfATestNamespace) {
    if (platform::env()->get(kInsideVariable)) GTEST_SKIP() << "the outer half";
    platform::ProcessSpec probe;
    probe.argv = {"unshare", "-rn", "true"};
    probe.timeout = std::chrono::seconds(10);
    const auto can = platform::run_process(probe);
    if (!can || can->exit_code != 0) GTEST_SKIP() << "user namespaces are not available here";

    platform::ProcessSpec inside;
    inside.argv = {"unshare", "-rnm",           "sh",
                   "-c",      kNamespaceScript, std::filesystem::read_symlink("/proc/self/exe").string()};
    inside.environment = {{kInsideVariable, "1"}};
    inside.timeout = std::chrono::seconds(60);
    const auto ran = platform::run_process(inside);
    ASSERT_TRUE(ran) << ran.error().text;
    EXPECT_EQ(ran->exit_code, 0) << ran->stdout_text << ran->stderr_text;
    EXPECT_NE(ran->stdout_text.find("[  PASSED  ] 1 test"), std::string::npos) << ran->stdout_text;
}

}  // namespace
}  // namespace vokta::lan_network
