// The selection commands as the web app calls them: the views they answer, and that only a
// changed user selection drops the upload tokens and the pairing offers.
#include "desktop/lan/services/lan_network_commands.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "common/json/decode.hpp"
#include "desktop/base/commands/async_runtime.hpp"
#include "desktop/base/commands/testing/fake_app.hpp"
#include "desktop/lan/services/lan_network_test_support.hpp"
#include "desktop/lan/services/qr_svg_commands.hpp"
#include "testing/eventually.hpp"

namespace vokta::lan_network {
namespace {

using testing::adapter;
using testing::ip;

class RecordingTokens final : public UploadTokenReset {
public:
    void discard_upload_tokens() override { ++discards; }
    std::atomic<int> discards{0};
};

class RecordingOffers final : public PairingOfferReset {
public:
    void discard_pairing_offers() override { ++discards; }
    std::atomic<int> discards{0};
};

class LanNetworkCommands : public ::testing::Test {
protected:
    LanNetworkCommands() {
        machine_.set({adapter("eth", 6, ip(192, 168, 2, 2), true), adapter("wifi", 71, ip(192, 168, 1, 2))});
        app_.state().manage(std::make_shared<commands::AsyncRuntime>(1, 2));
        app_.state().manage(state_);
        app_.state().manage<PairingOfferReset>(offers_);
        app_.state().manage<UploadTokenReset>(tokens_);
        (void)scan_candidates(*state_);
    }

    std::pair<bool, std::string> call(std::string name, std::string_view args = "{}") {
        auto recorded = commands::testing::recorded_call(std::move(name), *json::parse(args));
        EXPECT_TRUE(commands::dispatch(lan_network_command_entries(), app_, std::move(recorded.call)));
        EXPECT_TRUE(vokta::testing::eventually([&] { return recorded.answer->has_value(); }));
        return recorded.answer->value_or({false, "no answer"});
    }

    testing::FakeMachine machine_;
    std::shared_ptr<LanSelectionState> state_ = load_persisted_selection(std::nullopt, machine_.sources());
    std::shared_ptr<RecordingOffers> offers_ = std::make_shared<RecordingOffers>();
    std::shared_ptr<RecordingTokens> tokens_ = std::make_shared<RecordingTokens>();
    commands::testing::FakeApp app_;
};

TEST_F(LanNetworkCommands, CandidatesAnswerTheFreshView) {
    const auto [ok, text] = call("lan_network_candidates");
    ASSERT_TRUE(ok) << text;
    const auto view = *json::parse(text);
    EXPECT_EQ(view["generation"], 2);
    EXPECT_EQ(view["selectedInterfaceId"], "eth");
    EXPECT_EQ(view["candidates"].size(), 2U);
}

TEST_F(LanNetworkCommands, OnlyAChangedSelectionDropsTokensAndOffers) {
    struct Step {
        const char* command;
        const char* args;
        bool ok;
        const char* answer_part;
        bool drops;
    };
    const Step steps[] = {
        {"lan_network_select", R"({"interfaceId":"eth"})", true, R"("selectedInterfaceId":"eth")", false},
        {"lan_network_select", R"({"interfaceId":"WIFI"})", true, R"("selectionReason":"user_selected")", true},
        {"lan_network_select", R"({"interfaceId":"wifi"})", true, R"("generation":3)", false},
        {"lan_network_select", R"({"interfaceId":"tun0"})", false, "unknown_interface", false},
        {"lan_network_select", R"({})", false, "missing required key interfaceId", false},
        {"lan_network_candidates", "{}", true, R"("generation":3)", false},
    };
    int discards = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.args);
        const auto [ok, text] = call(step.command, step.args);
        EXPECT_EQ(ok, step.ok) << text;
        EXPECT_NE(text.find(step.answer_part), std::string::npos) << text;
        discards += step.drops ? 1 : 0;
        EXPECT_EQ(tokens_->discards, discards);
        EXPECT_EQ(offers_->discards, discards);
    }
    // A rescan that changes the pick on its own (the network went) drops nothing.
    machine_.set({adapter("eth", 6, ip(192, 168, 2, 2), true)});
    const auto [ok, text] = call("lan_network_candidates");
    EXPECT_TRUE(ok);
    EXPECT_NE(text.find(R"("generation":4)"), std::string::npos) << text;
    EXPECT_EQ(tokens_->discards, discards);
    EXPECT_EQ(offers_->discards, discards);
}

}  // namespace
}  // namespace vokta::lan_network
