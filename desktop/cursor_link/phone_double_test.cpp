// The desktop's cursor link against the phone app double, each written from the protocol alone:
// discovery proofs, code pairing and reconnect, liveness and hostile datagrams end to end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "desktop/cursor_link/desktop_id.hpp"
#include "desktop/cursor_link/link_test_support.hpp"
#include "desktop/cursor_link/pairing.hpp"
#include "desktop/cursor_link/receive_loop.hpp"
#include "desktop/cursor_link/trust_store.hpp"
#include "testing/eventually.hpp"
#include "testing/phone_app/phone_app.hpp"

namespace vokta::cursor_link {
namespace {

using namespace std::chrono_literals;
namespace phone = vokta::testing::phone_app;
using testing::LinkRig;

constexpr auto kWait = 5s;

phone::PhoneAppOptions options_for(std::uint16_t port, std::string device_key) {
    phone::PhoneAppOptions options{.desktop_port = port};
    options.profile.hello.device_key = std::move(device_key);
    options.profile.keepalive = std::nullopt;  // each test turns it on when it is what is tried
    return options;
}

struct PhoneDouble : ::testing::Test {
    LinkRig rig;
    phone::PhoneApp app{options_for(rig.port, "dk-double")};

    void SetUp() override { rig.state->set_upload_port(8421); }

    std::string manual_code() {
        auto offer = start_pairing_offer(*rig.link);
        EXPECT_TRUE(offer) << offer.error();
        return offer ? offer->manual_code : std::string();
    }

    // Pairs the double with a manual code; its HI, or none when none came.
    std::optional<phone::HiReply> pair(phone::PhoneApp& with, const std::string& code) {
        const auto mark = with.received_count();
        with.hello_with_code(code);
        auto hi = with.wait_for<phone::HiReply>(kWait, mark);
        if (!hi) return std::nullopt;
        return hi->message;
    }

    // The first HI the double got after `mark`, once an old app's hello (always answered) has
    // been answered: whatever the desktop said before it is already recorded.
    static std::vector<phone::HiReply> hi_replies_before_old_hello(phone::PhoneApp& from, std::size_t mark) {
        from.send_raw(R"(HELLO - {"appVersion":"old","protocol":2})");
        const auto old = from.wait_for<phone::HiReply>(
            kWait, [](const phone::HiReply& hi) { return hi.verdict == "desktopOutdated"; }, mark);
        EXPECT_TRUE(old) << "the old app's hello got no answer";
        std::vector<phone::HiReply> out;
        for (const auto& stamped : from.received_of<phone::HiReply>(mark)) out.push_back(stamped.message);
        if (!out.empty()) out.pop_back();
        return out;
    }

    bool peer_linked() { return rig.state->lock()->peer.has_value(); }
};

TEST_F(PhoneDouble, CodePairingIsTrustedSealedAndReconnectsWithoutACode) {
    const auto offer = start_pairing_offer(*rig.link);
    ASSERT_TRUE(offer) << offer.error();
    const std::string code = offer->manual_code;
    const auto hi = pair(app, code);
    ASSERT_TRUE(hi) << "no HI for a live manual code";
    EXPECT_EQ(hi->verdict, "compatible");
    EXPECT_TRUE(hi->canonical);
    EXPECT_EQ(hi->protocol, 1u);
    EXPECT_EQ(hi->upload_port, 8421);
    EXPECT_EQ(hi->bundled_app_version, "3.1.0");
    ASSERT_TRUE(hi->secret);
    ASSERT_TRUE(hi->desktop_id);
    EXPECT_EQ(*hi->desktop_id, desktop_instance_id(rig.files.files).value());
    EXPECT_TRUE(app.linked());
    const auto pairing = app.pairing();
    ASSERT_TRUE(pairing);
    EXPECT_EQ(pairing->secret, *hi->secret);
    EXPECT_EQ(pairing->desktop_id, *hi->desktop_id);

    // On disk the secret is only sealed; read back it is the one the phone holds.
    std::ifstream trust_file(*rig.files.files.app_data_dir / kTrustFile, std::ios::binary);
    const std::string on_disk{std::istreambuf_iterator<char>(trust_file), {}};
    EXPECT_EQ(on_disk.find(*hi->secret), std::string::npos) << on_disk;
    EXPECT_NE(on_disk.find("dk-double"), std::string::npos) << on_disk;
    EXPECT_NE(on_disk.find("dp1:"), std::string::npos) << on_disk;
    const TrustStore trust = load_trust_store(rig.files.files);
    ASSERT_TRUE(trust.device);
    EXPECT_EQ(trust.device->secret, *hi->secret);

    // The app restarts: its stored secret links it without a code, and the secret stays.
    rig.state->lock()->peer.reset();
    auto mark = app.received_count();
    app.hello_trusted();
    const auto again = app.wait_for<phone::HiReply>(kWait, mark);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->message.verdict, "compatible");
    EXPECT_EQ(again->message.desktop_id, hi->desktop_id);
    EXPECT_TRUE(peer_linked());
    EXPECT_TRUE(app.ping_answered(kWait));
    EXPECT_EQ(load_trust_store(rig.files.files).device->secret, *hi->secret);

    // The pairing dialog ends its offer when it closes: its token stops pairing at once, while
    // the manual code, which the user may still be typing, pairs until 900 s after the offer.
    // (This once asserted that the manual code died with the offer.)
    stop_pairing_offer(*rig.state, offer->token);
    rig.clock.advance(1s);
    phone::PhoneApp stranger{options_for(rig.port, "dk-stranger")};
    mark = stranger.received_count();
    stranger.hello_with_code(offer->token);
    EXPECT_TRUE(hi_replies_before_old_hello(stranger, mark).empty()) << "the ended offer's token was answered";
    EXPECT_FALSE(stranger.pairing());
    EXPECT_EQ(load_trust_store(rig.files.files).device->device_key, "dk-double");

    phone::PhoneApp typist{options_for(rig.port, "dk-typist")};
    const auto typed = pair(typist, code);
    ASSERT_TRUE(typed) << "no HI for the ended offer's manual code 1 s later";
    EXPECT_EQ(typed->verdict, "compatible");
    EXPECT_TRUE(typist.pairing());
    EXPECT_EQ(load_trust_store(rig.files.files).device->device_key, "dk-typist")
        << "a code pairing replaces the trusted phone";

    rig.clock.advance(899s);
    phone::PhoneApp late{options_for(rig.port, "dk-late")};
    mark = late.received_count();
    late.hello_with_code(code);
    EXPECT_TRUE(hi_replies_before_old_hello(late, mark).empty())
        << "the manual code was answered 900 s after its offer";
    EXPECT_EQ(load_trust_store(rig.files.files).device->device_key, "dk-typist");
}

TEST_F(PhoneDouble, DiscoveryIsProvenToThePairedPhoneOnly) {
    // Before any pairing there is no secret to prove with: silence.
    phone::PhoneApp stranger{options_for(rig.port, "dk-stranger")};
    const std::string id = desktop_instance_id(rig.files.files).value();
    auto mark = stranger.received_count();
    stranger.discover("before-pairing", id);
    ASSERT_TRUE(hi_replies_before_old_hello(stranger, mark).empty());
    EXPECT_TRUE(stranger.received_of<phone::DiscoveryAnswer>(mark).empty()) << "answered with no trusted phone";

    ASSERT_TRUE(pair(app, manual_code()));
    mark = app.received_count();
    const std::string nonce = app.discover();
    const auto answer = app.wait_for<phone::DiscoveryAnswer>(kWait, mark);
    ASSERT_TRUE(answer) << "the paired phone's discovery went unanswered";
    EXPECT_TRUE(answer->message.well_formed);
    EXPECT_TRUE(answer->message.proof_valid);
    EXPECT_EQ(answer->message.nonce, nonce);
    EXPECT_EQ(answer->message.desktop_id, id);
    EXPECT_EQ(answer->message.cursor_port, rig.port);
    EXPECT_EQ(answer->message.upload_port, 8421);

    // A phone looking for another desktop hears nothing; one that only knows the id gets an
    // answer it cannot take for proof.
    mark = stranger.received_count();
    stranger.discover("other-desktop", "00000000-0000-4000-8000-000000000000");
    stranger.discover("knows-the-id", id);
    const auto heard = stranger.wait_for<phone::DiscoveryAnswer>(kWait, mark);
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->message.nonce, "knows-the-id") << "the other desktop's request was answered";
    EXPECT_TRUE(heard->message.well_formed);
    EXPECT_FALSE(heard->message.proof_valid) << "a stranger verified the proof";
}

TEST_F(PhoneDouble, KeepalivePingsHoldTheLinkAndTheirEndLosesIt) {
    ASSERT_TRUE(pair(app, manual_code()));
    app.set_keepalive(20ms);
    // Each round the link's clock moves 5 s; the phone's next PING is heard before the next.
    for (int round = 0; round < 3; ++round) {
        rig.clock.advance(5s);
        const Instant now = rig.clock.now();
        const auto mark = app.received_count();
        ASSERT_TRUE(app.wait_for<phone::OkReply>(kWait, mark)) << "no keepalive answered in round " << round;
        EXPECT_GE(rig.state->lock()->peer->lan_clock.value_or(Instant{}), now);
        check_peer_liveness(*rig.link, rig.app);
        ASSERT_TRUE(peer_linked()) << "lost in round " << round;
    }
    EXPECT_TRUE(rig.link_events().size() == 1u) << "only the connected event";

    app.set_keepalive(std::nullopt);
    // A PING already on its way may still refresh the link; past it, the link ends. The receive
    // loop may be the one to end it, and its offline event goes out after the peer is dropped.
    EXPECT_TRUE(vokta::testing::eventually([&] {
        rig.clock.advance(6500ms);
        check_peer_liveness(*rig.link, rig.app);
        return rig.last_link_event_is(R"({"phase":"offline","switchReason":"lanLost"})");
    }));
    EXPECT_FALSE(peer_linked());
    EXPECT_EQ(rig.state->lock()->switch_reason, SwitchReason::LanLost);
}

// Another app on the paired phone's address (here 127.0.0.1) guesses codes: the paired phone's
// keepalives are still answered, and after a restart its stored secret links it again.
TEST_F(PhoneDouble, WrongCodesFromThePhonesAddressLeaveItLinked) {
    ASSERT_TRUE(pair(app, manual_code()));
    phone::PhoneApp guesser{options_for(rig.port, "dk-guesser")};
    for (int i = 0; i < 6; ++i) guesser.hello_with_code("ZZZZZ2");
    // The receive thread takes datagrams in order: once a bystander is answered, so were they.
    const testing::Phone bystander(rig.port, testing::fresh_loopback());
    bystander.send(R"(HELLO - {"protocol":2})");
    ASSERT_TRUE(bystander.receive()) << "the bystander's hello after the guesses got no answer";

    for (int round = 0; round < 2; ++round) {
        rig.clock.advance(5s);
        EXPECT_TRUE(app.ping_answered(kWait)) << "the paired phone's PING went unanswered in round " << round;
        check_peer_liveness(*rig.link, rig.app);
        EXPECT_TRUE(peer_linked()) << "lost in round " << round;
    }

    phone::PhoneApp restarted{options_for(rig.port, "dk-double")};
    restarted.with_logic([&](phone::PhoneLogic& logic) { logic.set_pairing(app.pairing()); });
    const auto mark = restarted.received_count();
    restarted.hello_trusted();
    const auto hi = restarted.wait_for<phone::HiReply>(kWait, mark);
    ASSERT_TRUE(hi) << "the restarted phone's HELLO with its secret got no HI";
    EXPECT_EQ(hi->message.verdict, "compatible");
}

// From another phone on the LAN: an incompatible hello from the paired phone's own endpoint
// rightly ends its link, so the spoiled datagrams come from a second app.
TEST_F(PhoneDouble, HostileDatagramsLeaveThePairedPhoneLinked) {
    ASSERT_TRUE(pair(app, manual_code()));
    phone::PhoneApp hostile{options_for(rig.port, "dk-hostile")};
    phone::HostileContext context;
    context.desktop_id = desktop_instance_id(rig.files.files).value();
    for (const auto& [kind, name] : phone::all_hostile) {
        SCOPED_TRACE(std::string(name));
        hostile.send_hostile(kind, context);
        EXPECT_TRUE(app.ping_answered(kWait)) << "no OK after the hostile datagram";
        EXPECT_TRUE(peer_linked());
    }
    EXPECT_EQ(load_trust_store(rig.files.files).device->device_key, "dk-double");
}

}  // namespace
}  // namespace vokta::cursor_link
