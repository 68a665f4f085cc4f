#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "platform/device_setup/device_list.hpp"
#include "platform/device_setup/elevated_launch.hpp"
#include "platform/device_setup/setup_folder.hpp"
#include "platform/environment.hpp"
#include "platform/linux/scratch_folder.hpp"

namespace vokta::platform {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, std::string_view content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

class SimulatedSetup : public ::testing::Test {
protected:
    SimulatedSetup() { environment_->set(std::string(simulated_setup_dir_variable), scratch_.path().string()); }

    fs::path file(std::string_view name) const { return scratch_.path() / name; }

    linux_backend::ScratchFolder scratch_;
    std::shared_ptr<MapEnvironment> environment_ = std::make_shared<MapEnvironment>();
    ScopedEnvironment scope_{environment_};
};

TEST_F(SimulatedSetup, WithoutItsFolderNothingIsAvailable) {
    environment_->unset(simulated_setup_dir_variable);
    write_file(file("program.exe"), "MZ");
    EXPECT_EQ(present_devices().error().text, "the device list is not available on this system");
    EXPECT_EQ(launch_elevated(file("program.exe"), scratch_.path()).error().text,
              "elevated start is not available on this system");
}

TEST_F(SimulatedSetup, DeviceListReadsEveryDevice) {
    write_file(file("devices.json"),
               R"([{"hardwareIds": "USB\\VID_1A86&PID_7523", "status": {"flags": 1024, "problem": 28}},)"
               R"( {"hardwareIds": null, "status": null}, {}])");
    const auto devices = present_devices();
    ASSERT_TRUE(devices) << devices.error().text;
    ASSERT_EQ(devices->size(), 3U);
    EXPECT_EQ((*devices)[0].hardware_ids, "USB\\VID_1A86&PID_7523");
    ASSERT_TRUE((*devices)[0].status);
    EXPECT_EQ((*devices)[0].status->flags, dn_has_problem);
    EXPECT_EQ((*devices)[0].status->problem, 28U);
    EXPECT_FALSE((*devices)[1].hardware_ids || (*devices)[1].status || (*devices)[2].hardware_ids);
}

TEST_F(SimulatedSetup, AMissingOrMalformedDeviceListIsAnError) {
    EXPECT_NE(present_devices().error().text.find("os error 2"), std::string::npos);
    for (const char* content : {"", "{}", R"([{"hardwareIds": 1}])", R"([{"status": {"flags": -1, "problem": 0}}])",
                                R"([{"hardwareId": "USB\\VID_1A86"}])"}) {
        write_file(file("devices.json"), content);
        EXPECT_FALSE(present_devices()) << content;
    }
}

TEST_F(SimulatedSetup, ElevationPromptAnswers) {
    const auto program = file("bin/setup.exe");
    write_file(program, "MZ");
    // Without an answer file the user accepts.
    ASSERT_EQ(launch_elevated(program, program.parent_path()), ElevatedLaunch::Started);
    write_file(file("elevation.json"), R"({"answer": "decline"})");
    EXPECT_EQ(launch_elevated(program, program.parent_path()), ElevatedLaunch::Declined);
    write_file(file("elevation.json"), R"({"answer": "fail", "error": 5})");
    EXPECT_EQ(launch_elevated(program, program.parent_path()).error().code, 5);
    write_file(file("elevation.json"), R"({"answer": "maybe"})");
    EXPECT_FALSE(launch_elevated(program, program.parent_path()));

    write_file(file("elevation.json"), R"({"answer": "accept"})");
    EXPECT_EQ(launch_elevated(file("bin/gone.exe"), program.parent_path()).error().code, 2);
    ASSERT_EQ(launch_elevated(program, "/work folder"), ElevatedLaunch::Started);

    std::ifstream log(file("launches.log"));
    std::string first;
    std::string second;
    std::getline(log, first);
    std::getline(log, second);
    EXPECT_EQ(first, program.string() + "\t" + program.parent_path().string());
    EXPECT_EQ(second, program.string() + "\t/work folder");
}

}  // namespace
}  // namespace vokta::platform
