// Pairing offers: their form, and how long and for whom their codes stay valid.
#include "desktop/cursor_link/pairing.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/json/decode.hpp"

#include "desktop/cursor_link/dispatcher.hpp"
#include "desktop/cursor_link/link_test_support.hpp"
#include "desktop/cursor_link/trust_store.hpp"
#include "testing/fake_random.hpp"

namespace vokta::cursor_link {
namespace {

using namespace std::chrono_literals;
using testing::LinkRig;

struct Pairing : ::testing::Test {
    LinkRig rig;
    std::shared_ptr<testing::RecordingSocket> socket = std::make_shared<testing::RecordingSocket>();

    // Whether a PING presenting the code links or answers a phone at that address.
    bool code_accepted(std::string_view code, std::uint8_t host) {
        const auto before = socket->sent().size();
        const auto from = LanAddress::v4({192, 168, 1, host}, 50000);
        dispatch_message(*rig.link, "PING " + std::string(code), LanOrigin{from, socket}, rig.app);
        const bool accepted = socket->sent().size() > before;
        rig.state->lock()->peer.reset();  // each presentation from a fresh, unlinked phone
        return accepted;
    }
};

TEST_F(Pairing, AnOfferHoldsATokenAManualCodeAndTheirQrPayload) {
    auto offer = start_pairing_offer(*rig.link);
    ASSERT_TRUE(offer) << offer.error();
    EXPECT_EQ(offer->host, "192.168.1.20");
    EXPECT_EQ(offer->port, rig.port);
    EXPECT_EQ(offer->token.size(), 32u);
    EXPECT_EQ(offer->token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(offer->manual_code.size(), 6u);
    EXPECT_EQ(offer->manual_code.find_first_not_of(kManualCodeAlphabet), std::string::npos);
    EXPECT_EQ(offer->payload, R"({"v":1,"host":"192.168.1.20","port":)" + std::to_string(rig.port) + R"(,"token":")" +
                                  offer->token + R"("})");
    EXPECT_EQ(offer->payload.find(' '), std::string::npos);
    EXPECT_TRUE(json::parse(offer->payload));
    EXPECT_EQ(offer->qr_svg, "<svg>" + offer->payload + "</svg>");
    const std::string text = json::encode_text(*offer);
    EXPECT_TRUE(text.starts_with(R"({"host":"192.168.1.20","port":)")) << text;
    EXPECT_TRUE(text.ends_with(R"(,"expiresInSeconds":900,"reachable":true})")) << text;
    EXPECT_TRUE(code_accepted(offer->token, 30));
    EXPECT_TRUE(code_accepted(offer->manual_code, 31));
}

TEST(ManualCode, EachCharacterIsTheLowFiveBitsOfOneByte) {
    vokta::testing::SequenceRandom random({0x00, 0x21, 0x3F, 0xFF, 0x07, 0x10, 0xAA, 0xBB});
    EXPECT_EQ(make_manual_code(random), "23ZZ9J");
}

TEST_F(Pairing, OffersAreRefusedWithoutSocketInterfaceOrRandomSource) {
    struct FailingRandom final : platform::RandomSource {
        platform::Result<void> fill(std::span<std::uint8_t>) override {
            return std::unexpected(platform::Error{5, "entropy gone"});
        }
    } failing;
    LinkRig unstarted(false);
    EXPECT_EQ(start_pairing_offer(*unstarted.link), std::unexpected(std::string("cursor_link_unavailable")));
    rig.lan_host.reset();
    EXPECT_EQ(start_pairing_offer(*rig.link), std::unexpected(std::string("no_lan_candidate")));
    EXPECT_TRUE(rig.state->lock()->pending_pairings.empty());

    LinkRig broken(true, &failing);
    const auto refused = start_pairing_offer(*broken.link);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("random_source_failed: ")) << refused.error();
}

TEST_F(Pairing, AFailedQrCodeLeavesTheCodesToExpire) {
    rig.qr_error = "qr_too_long";
    EXPECT_EQ(start_pairing_offer(*rig.link), std::unexpected(std::string("qr_too_long")));
    EXPECT_EQ(rig.state->lock()->pending_pairings.size(), 2u);
}

// The pairing dialog stops its offer when it closes, while the user may still be typing the
// manual code on the phone: the token ends at once, the manual code lives out its 900 s. (This
// once asserted that the manual code died with its token.)
TEST_F(Pairing, StoppingAnOfferEndsItsTokenAndLeavesItsManualCodeToExpire) {
    const auto first = start_pairing_offer(*rig.link);
    const auto second = start_pairing_offer(*rig.link);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(rig.state->lock()->pending_pairings.size(), 4u);
    EXPECT_TRUE(code_accepted(first->token, 30)) << "an earlier offer still pairs";

    stop_pairing_offer(*rig.state, first->token);
    rig.clock.advance(1s);
    EXPECT_FALSE(code_accepted(first->token, 31));
    EXPECT_TRUE(code_accepted(first->manual_code, 32)) << "the stopped offer's manual code";
    EXPECT_TRUE(code_accepted(second->token, 33));
    EXPECT_TRUE(code_accepted(second->manual_code, 34));
    stop_pairing_offer(*rig.state, "not-a-token");
    EXPECT_EQ(rig.state->lock()->pending_pairings.size(), 3u);

    rig.clock.advance(899s);
    EXPECT_FALSE(code_accepted(first->manual_code, 35)) << "900 s after its offer";
}

TEST_F(Pairing, CodesDieAfterNineHundredSeconds) {
    const auto offer = start_pairing_offer(*rig.link);
    ASSERT_TRUE(offer);
    rig.clock.advance(899s);
    EXPECT_TRUE(code_accepted(offer->manual_code, 30));
    rig.clock.advance(1s);
    EXPECT_FALSE(code_accepted(offer->manual_code, 31));
    EXPECT_FALSE(code_accepted(offer->token, 32));
}

// The failure budget of an offer covers each of its codes for as long as that code lives, the
// manual code of a stopped offer too.
struct OfferBudget : Pairing, ::testing::WithParamInterface<bool> {};

TEST_P(OfferBudget, FailedCodesFromAnyAddressesUseUpTheOffersBudget) {
    const bool stopped = GetParam();
    const auto offer = start_pairing_offer(*rig.link);
    ASSERT_TRUE(offer);
    if (stopped) stop_pairing_offer(*rig.state, offer->token);
    const std::string wrong_code = offer->manual_code == "ZZZZZ2" ? "ZZZZZ3" : "ZZZZZ2";
    // Each guess from an address of its own, so the per-address throttle never holds one back.
    std::uint32_t guesses = 0;
    const auto guess = [&] {
        const auto from = LanAddress::v4(
            {10, 0, static_cast<std::uint8_t>(guesses / 256), static_cast<std::uint8_t>(guesses % 256)}, 50000);
        const std::string text = guesses % 2 == 0 ? "HELLO " + wrong_code + R"( {"protocol":1})"
                                                  : std::string("PING 0123456789abcdef0123456789abcdef");
        dispatch_message(*rig.link, text, LanOrigin{from, socket}, rig.app);
        ++guesses;
    };
    const auto offer_events = [&] {
        const std::scoped_lock lock(rig.app.mutex_);
        std::vector<std::string> out;
        for (const auto& event : rig.app.emitted) {
            if (event.event == std::string_view(kOfferEvent)) out.push_back(event.payload);
        }
        return out;
    };
    while (guesses + 1 < kOfferFailureBudget) guess();
    EXPECT_TRUE(code_accepted(offer->manual_code, 250)) << "one failure short of the budget";
    EXPECT_TRUE(offer_events().empty());

    guess();
    EXPECT_FALSE(code_accepted(offer->manual_code, 251)) << "the budget is used up";
    EXPECT_FALSE(code_accepted(offer->token, 252));
    EXPECT_EQ(offer_events(),
              std::vector<std::string>{R"({"token":")" + offer->token + R"(","state":"withdrawn","failures":)" +
                                       std::to_string(kOfferFailureBudget) + "}"});
    guess();
    EXPECT_EQ(offer_events().size(), 1u) << "a withdrawn offer is told once";

    const auto next = start_pairing_offer(*rig.link);
    ASSERT_TRUE(next);
    EXPECT_TRUE(code_accepted(next->manual_code, 253)) << "a new offer has a budget of its own";
}

INSTANTIATE_TEST_SUITE_P(Offers, OfferBudget, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) { return param.param ? "Stopped" : "Live"; });

TEST_F(Pairing, ChoosingAnotherInterfaceEndsEveryOffer) {
    const auto offer = start_pairing_offer(*rig.link);
    ASSERT_TRUE(offer);
    rig.state->reset_discovery();
    EXPECT_FALSE(code_accepted(offer->token, 30));
    EXPECT_FALSE(code_accepted(offer->manual_code, 31));
}

TEST_F(Pairing, TheTrustedPhoneIsShownWithoutItsSecret) {
    EXPECT_TRUE(trusted_device_view(*rig.link).is_null());
    ASSERT_EQ(save_trust_store(rig.files.files, TrustedDevice{"dk1", "s3cret", "Pixel", "3.0", "2026-01-01T00:00:00Z"}),
              std::nullopt);
    EXPECT_EQ(json::to_string(trusted_device_view(*rig.link)),
              R"({"deviceKey":"dk1","name":"Pixel","appVersion":"3.0","lastConnectedAt":"2026-01-01T00:00:00Z"})");
    EXPECT_EQ(json::to_string(capabilities(*rig.link, "0.10.3100")),
              R"({"desktopVersion":"0.10.3100","protocol":1,"bundledAppVersion":"3.1.0"})");
}

}  // namespace
}  // namespace vokta::cursor_link
