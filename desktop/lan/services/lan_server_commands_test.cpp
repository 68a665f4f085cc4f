// The session commands and the LAN install information, through the dispatcher, against a
// running server.
#include "desktop/lan/services/lan_server_commands.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/json/value.hpp"
#include "desktop/base/commands/testing/fake_app.hpp"
#include "desktop/lan/services/lan_server_test_support.hpp"

namespace vokta::lan_upload {
namespace {

using Outcome = std::pair<bool, json::Value>;

class LanServerCommands : public testing::LanServerTest {
protected:
    void SetUp() override {
        LanServerTest::SetUp();
        app.state().manage(server);
    }

    Outcome call(std::string name, json::Value payload = json::Value::object()) {
        auto recorded = commands::testing::recorded_call(std::move(name), std::move(payload));
        EXPECT_TRUE(commands::dispatch(lan_server_command_entries(), app, std::move(recorded.call)));
        const auto answer = recorded.answer->value_or({false, "\"no answer\""});
        // Read as sent, members in their order.
        return {answer.first, nlohmann::ordered_json::parse(answer.second, nullptr, false)};
    }

    static json::Value token_args(const std::string& token) { return json::Value{{"token", token}}; }

    commands::testing::FakeApp app;
};

TEST_F(LanServerCommands, AnUploadSessionNamesTheAdvertisedAddressAndItsToken) {
    const auto [ok, session] = call("lan_upload_start");
    ASSERT_TRUE(ok) << session;
    std::vector<std::string> keys;
    for (const auto& [key, value] : session.items()) keys.push_back(key);
    EXPECT_THAT(keys, ::testing::ElementsAre("url", "bookmarkUrl", "host", "port", "token", "qrSvg", "expiresInSeconds",
                                             "reachable", "generation", "interfaceId"));
    const std::string token = session["token"];
    EXPECT_THAT(token, ::testing::MatchesRegex("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}"));
    const std::string origin = "http://192.168.1.20:" + std::to_string(port);
    EXPECT_EQ(session["bookmarkUrl"], origin + "/");
    EXPECT_EQ(session["url"], origin + "/?t=" + token);
    EXPECT_EQ(session["qrSvg"], "<svg>" + origin + "/?t=" + token + "</svg>");
    EXPECT_EQ(session["port"], port);
    EXPECT_EQ(session["expiresInSeconds"], 900);
    EXPECT_EQ(session["reachable"], true);
    EXPECT_EQ(session["generation"], 3);
    EXPECT_EQ(session["interfaceId"], "eth0");
    EXPECT_EQ(lan->rescans.load(), 1);
    EXPECT_EQ(request("GET", "/api/ping?t=" + token)->status, 200);

    const auto [check_ok, check] = call("lan_ios_check_start");
    ASSERT_TRUE(check_ok);
    EXPECT_EQ(check["url"], origin + "/ios-check?t=" + check["token"].get<std::string>());
    EXPECT_EQ(check["expiresInSeconds"], 7200);
    EXPECT_EQ(request("GET", "/api/ping?t=" + check["token"].get<std::string>())->status, 401);
}

TEST_F(LanServerCommands, StoppingOneSessionLeavesTheOthers) {
    const std::string first = call("lan_upload_start").second["token"];
    const std::string second = call("lan_upload_start").second["token"];
    EXPECT_NE(first, second);
    // An upload token given to the other kind's stop changes nothing.
    EXPECT_EQ(call("lan_ios_check_stop", token_args(first)), Outcome(true, nullptr));
    EXPECT_EQ(request("GET", "/api/ping?t=" + first)->status, 200);
    EXPECT_EQ(call("lan_upload_stop", token_args(first)), Outcome(true, nullptr));
    EXPECT_EQ(request("GET", "/api/ping?t=" + first)->status, 401);
    EXPECT_EQ(request("GET", "/api/ping?t=" + second)->status, 200);
    EXPECT_EQ(call("lan_upload_stop", token_args("never-made")), Outcome(true, nullptr));
    EXPECT_FALSE(call("lan_upload_stop").first) << "the token argument is required";
}

TEST_F(LanServerCommands, FailuresNameTheirCause) {
    qr_fails = true;
    EXPECT_EQ(call("lan_upload_start"), Outcome(false, "qr_encode_failed"));
    EXPECT_EQ(state->token_count(TokenKind::upload), 1u) << "the token stays until it expires";
    EXPECT_EQ(call("lan_app_install_info"), Outcome(false, "qr_encode_failed"));
    qr_fails = false;
    {
        const std::scoped_lock lock(lan->mutex);
        lan->pick.reset();
    }
    for (const char* command : {"lan_upload_start", "lan_ios_check_start", "lan_app_install_info"}) {
        EXPECT_EQ(call(command), Outcome(false, "no_lan_candidate")) << command;
    }

    commands::testing::FakeApp other;
    other.state().manage(std::make_shared<LanServer>(std::make_shared<LanUploadState>(), ServerServices{}));
    auto recorded = commands::testing::recorded_call("lan_upload_start", json::Value::object());
    ASSERT_TRUE(commands::dispatch(lan_server_command_entries(), other, std::move(recorded.call)));
    EXPECT_EQ(recorded.answer->get(), std::pair(false, std::string(R"("lan_server_unavailable")")));
}

TEST_F(LanServerCommands, InstallInfoTellsWhetherThePackageIsThere) {
    const auto [ok, info] = call("lan_app_install_info");
    ASSERT_TRUE(ok) << info;
    std::vector<std::string> keys;
    for (const auto& [key, value] : info.items()) keys.push_back(key);
    EXPECT_THAT(keys, ::testing::ElementsAre("url", "host", "port", "qrSvg", "version", "available", "reachable",
                                             "generation", "interfaceId"));
    EXPECT_EQ(info["url"], "http://192.168.1.20:" + std::to_string(port) + "/app/vokta.apk");
    EXPECT_EQ(info["version"], "0.0.0");
    EXPECT_EQ(info["available"], false);
}

}  // namespace
}  // namespace vokta::lan_upload
