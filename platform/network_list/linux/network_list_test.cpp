// The simulated COM apartment and Network List Manager: what each machine file makes them answer,
// and that a Linux machine without the folder has neither.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "platform/device_nodes/machine_folder.hpp"
#include "platform/environment.hpp"
#include "platform/linux/scratch_folder.hpp"
#include "platform/network_list/com_apartment.hpp"
#include "platform/network_list/machine_files.hpp"
#include "platform/network_list/network_list.hpp"

namespace vokta::platform {
namespace {

class SimulatedMachine : public ::testing::Test {
protected:
    void write(std::string_view name, std::string_view content) {
        std::ofstream(folder_.path() / name, std::ios::binary) << content;
    }
    std::string calls() const {
        std::ifstream in(folder_.path() / com_calls_file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    linux_backend::ScratchFolder folder_;
    ScopedEnvironment environment_{std::make_shared<MapEnvironment>(
        MapEnvironment{{std::string(simulated_windows_variable), folder_.path().string()}})};
};

TEST_F(SimulatedMachine, ApartmentStartAnswersWhatComJsonSays) {
    struct Case {
        const char* content;  // null: no com.json
        std::uint32_t hresult;
    };
    const Case cases[] = {
        {nullptr, hresult_s_ok},
        {R"({})", hresult_s_ok},
        {R"({"CoInitializeEx":"0x00000001"})", hresult_s_false},
        {R"({"CoInitializeEx":"0x80010106"})", hresult_rpc_e_changed_mode},
        {R"({"CoInitializeEx":"0x8007000E"})", 0x8007000E},
        {R"({"CoInitializeEx":"S_FALSE"})", 0x8000FFFF},
        {R"({"CoInitializeEx":1})", 0x8000FFFF},
        {"not json", 0x8000FFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content ? c.content : "(no file)");
        std::filesystem::remove(folder_.path() / com_file);
        if (c.content) write(com_file, c.content);
        EXPECT_EQ(co_initialize_multithreaded(), c.hresult);
    }
    co_uninitialize();
    std::string expected;
    for (std::size_t i = 0; i < std::size(cases); ++i) expected += "CoInitializeEx\n";
    EXPECT_EQ(calls(), expected + "CoUninitialize\n");
}

TEST_F(SimulatedMachine, NetworkListReadsConnectionsOrTheFailedStep) {
    struct Case {
        const char* content;  // null: no networks.json
        std::expected<std::vector<NetworkConnection>, std::string> read;
    };
    const std::vector<Case> cases = {
        {nullptr, std::vector<NetworkConnection>{}},
        {R"({"connections":[{"adapter_id":"eth0","category":1,"name":"Home","connected":true,"connectivity":64},{}]})",
         std::vector<NetworkConnection>{{"eth0", 1, "Home", true, 64}, {}}},
        {R"({"create_error":{"hresult":"0x80040154","message":"Class not registered"}})",
         std::unexpected(std::string("CoCreateInstance(NetworkListManager): Class not registered (0x80040154)"))},
        {R"({"enum_error":{"hresult":"0x80004005"},"connections":[{"adapter_id":"eth0"}]})",
         std::unexpected(std::string("GetNetworkConnections: 0x80004005"))},
        {R"({"enum_error":{"hresult":"E_FAIL"}})",
         std::unexpected(std::string("CoCreateInstance(NetworkListManager): machine folder: enum_error: hresult is "
                                     "not 0x and eight hex digits (0x8007000D)"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content ? c.content : "(no file)");
        std::filesystem::remove(folder_.path() / networks_file);
        if (c.content) write(networks_file, c.content);
        EXPECT_EQ(read_network_connections(), c.read);
    }
}

TEST(LinuxWithoutMachine, HasNoComAndNoNetworkList) {
    const ScopedEnvironment environment(std::make_shared<MapEnvironment>());
    EXPECT_EQ(co_initialize_multithreaded(), std::nullopt);
    const auto read = read_network_connections();
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(),
              "CoCreateInstance(NetworkListManager): the network list is not available on this system (0x80040154)");
}

}  // namespace
}  // namespace vokta::platform
