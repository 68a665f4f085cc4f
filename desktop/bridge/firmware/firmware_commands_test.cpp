#include "desktop/bridge/firmware/firmware_commands.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "common/json/value.hpp"
#include "desktop/base/commands/testing/fake_app.hpp"
#include "desktop/bridge/firmware/testing/installed_bundle.hpp"

namespace vokta::firmware {
namespace {

using Answer = std::pair<bool, std::string>;

class FirmwareCommands : public ::testing::Test {
protected:
    Answer call(std::string name) {
        auto recorded = commands::testing::recorded_call(std::move(name), *json::parse("{}"));
        EXPECT_TRUE(commands::dispatch(firmware_command_entries(), app_, std::move(recorded.call)));
        return recorded.answer->value_or(Answer{false, "no answer"});
    }

    testing::InstalledBundle bundle_;
    commands::testing::FakeApp app_;
};

TEST_F(FirmwareCommands, AnswerFromTheInstalledFiles) {
    bundle_.put(version_default_path,
                "\xEF\xBB\xBF"
                "1.4.2\n");
    EXPECT_EQ(call("firmware_available"), (Answer{true, "true"}));
    EXPECT_EQ(call("firmware_bundle_report"), (Answer{true, R"({"ready":true,"missing":[],"espflashMissing":false})"}));
    EXPECT_EQ(call("firmware_bundled_version"), (Answer{true, R"("1.4.2")"}));
}

TEST_F(FirmwareCommands, ProblemsAreAnswersNotFailures) {
    bundle_.remove(testing::segment("partition-table").default_path);
    bundle_.put(testing::segment("bootloader").default_path, "MZ");
    bundle_.put(version_default_path, "1.4.2 beta");
    EXPECT_EQ(call("firmware_available"), (Answer{true, "false"}));
    EXPECT_EQ(call("firmware_bundle_report"),
              (Answer{true, R"({"ready":false,"missing":["not_an_image:bootloader","missing:partition-table"],)"
                            R"("espflashMissing":false})"}));
    EXPECT_EQ(call("firmware_bundled_version"), (Answer{true, "null"}));
}

}  // namespace
}  // namespace vokta::firmware
