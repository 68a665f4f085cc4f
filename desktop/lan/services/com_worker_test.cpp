// The COM worker: the apartment it enters on each simulated machine state, one thread however
// many first callers race, jobs strictly in their order, and a throwing job that fails only its
// own caller.
#include "desktop/lan/services/com_worker.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <latch>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/log/testing.hpp"
#include "desktop/lan/services/lan_network_host.hpp"
#include "platform/device_nodes/machine_folder.hpp"
#include "platform/environment.hpp"
#include "platform/thread_name.hpp"
#include "testing/eventually.hpp"
#include "testing/scratch_folder.hpp"
#include "testing/simulated_windows/network_machine.hpp"

namespace vokta::win_com {
namespace {

using testing::NetworkMachine;

class ComWorkerOnMachine : public ::testing::Test {
protected:
    // Points the simulation at the scratch machine (or at none).
    void use_machine(bool present) {
        auto variables = std::make_shared<platform::MapEnvironment>();
        if (present) variables->set(std::string(platform::simulated_windows_variable), folder_.path().string());
        environment_.emplace(std::move(variables));
    }
    std::string com_calls() const {
        std::ifstream in(folder_.path() / "com_calls.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::vector<log::testing::CapturedEvent> worker_events(const log::testing::CapturedLog& captured) const {
        std::vector<log::testing::CapturedEvent> out;
        for (auto& event : captured.events()) {
            if (event.target == log_target) out.push_back(event);
        }
        return out;
    }

    testing::ScratchFolder folder_;
    std::optional<platform::ScopedEnvironment> environment_;
};

std::string worker_name() { return std::string(worker_thread_name.substr(0, platform::max_thread_name_bytes())); }

TEST_F(ComWorkerOnMachine, EntersTheApartmentAsTheMachineAnswers) {
    struct Case {
        const char* label;
        std::optional<std::string> hresult;  // none: the machine has no com.json
        bool logs_error;
        const char* calls;
    };
    const Case cases[] = {
        {"S_OK", "0x00000000", false, "CoInitializeEx\nCoUninitialize\n"},
        {"no com.json", std::nullopt, false, "CoInitializeEx\nCoUninitialize\n"},
        {"S_FALSE", "0x00000001", false, "CoInitializeEx\nCoUninitialize\n"},
        {"RPC_E_CHANGED_MODE", "0x80010106", false, "CoInitializeEx\n"},
        {"E_OUTOFMEMORY", "0x8007000E", true, "CoInitializeEx\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(folder_.path());
        NetworkMachine machine;
        if (c.hresult) machine.co_initialize(*c.hresult);
        machine.write(folder_.path());
        use_machine(true);
        const log::testing::CapturedLog captured;
        ComWorker worker;
        // Jobs run whatever the apartment said.
        EXPECT_EQ(worker.run_job([] { return platform::current_thread_name(); }), worker_name());
        worker.shut_down();
        EXPECT_EQ(com_calls(), c.calls);
        const auto events = worker_events(captured);
        if (c.logs_error) {
            ASSERT_EQ(events.size(), 1U) << log::testing::describe(events);
            EXPECT_EQ(events[0].level, log::Level::Error);
            EXPECT_EQ(events[0].message, "vokta-firewall-com: CoInitializeEx failed");
            EXPECT_EQ(events[0].field("hresult"), c.hresult);
        } else {
            EXPECT_TRUE(events.empty()) << log::testing::describe(events);
        }
    }
}

TEST_F(ComWorkerOnMachine, LinuxWithoutMachineRunsJobsLogsNothingAndHasNoNetworkList) {
    use_machine(false);
    const log::testing::CapturedLog captured;
    ComWorker worker;
    EXPECT_EQ(worker.run_job([] { return 7; }), 7);
    const auto networks = run_network_job(worker);
    ASSERT_FALSE(networks);
    EXPECT_NE(networks.error().find("not available on this system"), std::string::npos);
    worker.shut_down();
    EXPECT_TRUE(captured.events().empty()) << log::testing::describe(captured.events());
}

TEST_F(ComWorkerOnMachine, FirstCallersRacingStartOneNamedThreadAndRunOneAtATime) {
    use_machine(true);
    ComWorker worker;
    constexpr int callers = 8;
    std::latch start(callers);
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::vector<std::future<std::expected<std::pair<std::thread::id, std::string>, std::string>>> results;
    for (int i = 0; i < callers; ++i) {
        results.push_back(std::async(std::launch::async, [&] {
            start.arrive_and_wait();
            return worker.run_job([&] {
                if (running.fetch_add(1) != 0) overlapped = true;
                std::this_thread::yield();
                running.fetch_sub(1);
                return std::pair(std::this_thread::get_id(), platform::current_thread_name());
            });
        }));
    }
    std::optional<std::thread::id> thread;
    for (auto& result : results) {
        const auto ran = result.get();
        ASSERT_TRUE(ran) << ran.error();
        EXPECT_EQ(ran->second, worker_name());
        if (!thread) thread = ran->first;
        EXPECT_EQ(ran->first, *thread);
    }
    EXPECT_NE(*thread, std::this_thread::get_id());
    EXPECT_FALSE(overlapped);
    worker.shut_down();
    EXPECT_EQ(com_calls(), "CoInitializeEx\nCoUninitialize\n");
}

TEST_F(ComWorkerOnMachine, JobsRunInTheOrderQueuedAndEachCallerGetsItsOwnResult) {
    NetworkMachine()
        .connection({.adapter_id = "{AB-CD}", .category = 1, .name = "Home", .connected = true, .connectivity = 0x40})
        .write(folder_.path());
    use_machine(true);
    ComWorker worker;
    std::promise<void> release;
    auto gate = std::async(std::launch::async, [&] {
        return worker.run_job([opened = release.get_future().share()] {
            opened.wait();
            return 0;
        });
    });
    ASSERT_TRUE(testing::eventually([&] { return worker.jobs_queued() == 1; }));
    std::mutex order_mutex;
    std::vector<std::string> order;
    auto network = std::async(std::launch::async, [&] {
        return worker.run_job([&] {
            {
                const std::scoped_lock lock(order_mutex);
                order.push_back("network");
            }
            return lan_network::read_network_list();
        });
    });
    ASSERT_TRUE(testing::eventually([&] { return worker.jobs_queued() == 2; }));
    // Stands for the firewall inspection, the other kind of COM job.
    auto firewall = std::async(std::launch::async, [&] {
        return worker.run_job([&] {
            const std::scoped_lock lock(order_mutex);
            order.push_back("firewall");
            return std::string("inspected");
        });
    });
    ASSERT_TRUE(testing::eventually([&] { return worker.jobs_queued() == 3; }));
    release.set_value();
    EXPECT_EQ(gate.get(), 0);
    const auto networks = network.get();
    ASSERT_TRUE(networks && *networks);
    ASSERT_EQ((**networks).count("ab-cd"), 1U);
    EXPECT_EQ((**networks).at("ab-cd").front().name, "Home");
    EXPECT_EQ(firewall.get(), std::string("inspected"));
    EXPECT_EQ(order, (std::vector<std::string>{"network", "firewall"}));
}

TEST_F(ComWorkerOnMachine, AThrowingJobFailsItsCallerAndTheWorkerGoesOn) {
    use_machine(true);
    ComWorker worker;
    const auto thrown = worker.run_job([]() -> int { throw std::runtime_error("apartment fault"); });
    ASSERT_FALSE(thrown);
    EXPECT_EQ(thrown.error(), "vokta-firewall-com job failed: apartment fault");
    EXPECT_EQ(worker.run_job([] { return platform::current_thread_name(); }), worker_name());
    worker.shut_down();
    // One apartment for the whole life of the worker.
    EXPECT_EQ(com_calls(), "CoInitializeEx\nCoUninitialize\n");
    const auto late = worker.run_job([] { return 1; });
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), "vokta-firewall-com worker is stopped");
}

TEST_F(ComWorkerOnMachine, AWorkerNeverUsedStartsNoThread) {
    use_machine(true);
    {
        ComWorker worker;
    }
    EXPECT_EQ(com_calls(), "");
}

}  // namespace
}  // namespace vokta::win_com
