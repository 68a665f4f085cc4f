// The remote-image command through the dispatcher: its arguments and its answer's form.
#include "desktop/account/remote_images/remote_image_commands.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/base64.hpp"
#include "desktop/account/basemaps/sample_images_test_support.hpp"
#include "desktop/account/remote_images/remote_image_cache.hpp"
#include "desktop/account/session/cloud_command_test_support.hpp"
#include "desktop/base/commands/local_data_dir.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::remote_images {
namespace {

using ::testing::HasSubstr;

class RemoteImageCommand : public session::testing::CloudCommandTest {
protected:
    void SetUp() override { app.state().manage(local_data); }

    session::testing::Answer call(std::string_view payload) {
        return CloudCommandTest::call(remote_image_command_entries(), "remote_image_cached", payload);
    }

    vokta::testing::ScratchFolder scratch;
    std::shared_ptr<commands::LocalDataDir> local_data = std::make_shared<commands::LocalDataDir>(
        commands::LocalDataDir{scratch.path()});
};

TEST_F(RemoteImageCommand, AnswersTheKeyAsGivenWithTheDownloadedPicture) {
    service.script("GET", "/covers/1", {.body = basemaps::samples::kPng});
    const auto answer = call(R"({"args":{"cacheKey":"tpl/cover 1","url":")" + service.origin() + R"(/covers/1"}})");
    ASSERT_TRUE(answer.first) << answer.second;
    EXPECT_EQ(answer.second, R"({"cacheKey":"tpl/cover 1","dataUrl":"data:image/png;base64,)" +
                                 common::base64_encode(basemaps::samples::kPng) +
                                 R"(","mimeType":"image/png","cacheHit":false})");
    EXPECT_TRUE(
        std::filesystem::exists(scratch.path() / "remote-images" / (sanitize_cache_key("tpl/cover 1") + ".png")));

    const auto none = call(R"({"args":{"cacheKey":"other","url":null}})");
    EXPECT_EQ(none.second, R"({"cacheKey":"other","dataUrl":null,"mimeType":null,"cacheHit":false})");
}

TEST_F(RemoteImageCommand, RefusesArgumentsItCannotReadAndAnUnknownFolder) {
    for (const char* refused :
         {R"({"args":{}})", R"({"args":{"cacheKey":null}})", R"({"args":{"cacheKey":"k","force":null}})", R"({})"}) {
        const auto answer = call(refused);
        EXPECT_FALSE(answer.first) << refused;
        EXPECT_THAT(answer.second, HasSubstr("args")) << refused;
    }
    local_data->folder = std::unexpected(std::string("no local application data folder"));
    const auto answer = call(R"({"args":{"cacheKey":"k"}})");
    EXPECT_FALSE(answer.first);
    EXPECT_EQ(answer_json(answer).value("code", ""), "remote_image_cache_failed");
    EXPECT_TRUE(service.requests().empty());
}

}  // namespace
}  // namespace vokta::remote_images
