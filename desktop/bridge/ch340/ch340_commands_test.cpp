#include "desktop/bridge/ch340/ch340_commands.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "common/json/value.hpp"
#include "desktop/base/commands/testing/fake_app.hpp"
#include "desktop/bridge/ch340/ch340_driver.hpp"
#include "platform/device_setup/setup_folder.hpp"
#include "platform/environment.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::ch340 {
namespace {

namespace fs = std::filesystem;
using Answer = std::pair<bool, std::string>;

using vokta::testing::write_file;

class Ch340Commands : public ::testing::Test {
protected:
    Answer call(std::string name) {
        auto recorded = commands::testing::recorded_call(std::move(name), *json::parse("{}"));
        EXPECT_TRUE(commands::dispatch(ch340_command_entries(), app_, std::move(recorded.call)));
        return recorded.answer->value_or(Answer{false, "no answer"});
    }

    vokta::testing::ScratchFolder scratch_;
    std::shared_ptr<platform::MapEnvironment> environment_ = std::make_shared<platform::MapEnvironment>(
        platform::MapEnvironment{{"VOKTA_RESOURCE_DIR", (scratch_.path() / "share").string()}});
    platform::ScopedEnvironment scope_{environment_};
    commands::testing::FakeApp app_;
};

// A machine without the simulated setup layer, as a Linux desktop runs.
TEST_F(Ch340Commands, WithoutTheDeviceSetupFacility) {
    EXPECT_EQ(call("ch340_driver_status"), (Answer{true, R"("absent")"}));
    EXPECT_EQ(call("ch340_installer_available"), (Answer{true, "false"}));
    EXPECT_EQ(call("ch340_install_driver"), (Answer{false, R"("installer_not_bundled")"}));
}

TEST_F(Ch340Commands, WithAChipNeedingItsDriverAndTheInstallerShipped) {
    const auto setup = scratch_.path() / "setup";
    environment_->set(std::string(platform::simulated_setup_dir_variable), setup.string());
    write_file(setup / "devices.json",
               R"([{"hardwareIds": "USB\\VID_1A86&PID_7523", "status": {"flags": 1024, "problem": 28}}])");
    write_file(setup / "elevation.json", R"({"answer": "decline"})");
    write_file(scratch_.path() / "share" / installer_default_path, "MZ");
    write_file(scratch_.path() / "share" / installer_digest_path,
               "9b8db510ef42b8ed54a3712636fda55a4f8cfcd5493e20b74ab00cd4f3979f2d\n");

    EXPECT_EQ(call("ch340_driver_status"), (Answer{true, R"("needs_install")"}));
    EXPECT_EQ(call("ch340_installer_available"), (Answer{true, "true"}));
    EXPECT_EQ(call("ch340_install_driver"), (Answer{false, R"("uac_cancelled")"}));
    write_file(setup / "elevation.json", R"({"answer": "accept"})");
    EXPECT_EQ(call("ch340_install_driver"), (Answer{true, "null"}));
}

}  // namespace
}  // namespace vokta::ch340
