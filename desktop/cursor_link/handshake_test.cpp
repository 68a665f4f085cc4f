// HELLO and PING: who is let in, what the answer holds, and what is remembered.
#include "desktop/cursor_link/handshake.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include <nlohmann/json.hpp>

#include "common/log/testing.hpp"

#include "desktop/cursor_link/bridge_attachment.hpp"
#include "desktop/cursor_link/desktop_id.hpp"
#include "desktop/cursor_link/dispatcher.hpp"
#include "desktop/cursor_link/link_test_support.hpp"
#include "desktop/cursor_link/receive_loop.hpp"
#include "desktop/cursor_link/trust_store.hpp"
#include "platform/fault_injection.hpp"

namespace vokta::cursor_link {
namespace {

using namespace std::chrono_literals;
using testing::LinkRig;
using testing::Phone;
using testing::exchange;

// The HI document, or null when the reply is none or not a HI.
json::Value hi_of(const std::optional<std::string>& reply) {
    if (!reply || !reply->starts_with("HI ")) return json::Value(nullptr);
    EXPECT_EQ(reply->find(' ', 3), std::string::npos) << "compact: " << *reply;
    auto parsed = json::parse(std::string_view(*reply).substr(3));
    EXPECT_TRUE(parsed) << *reply;
    return parsed ? *parsed : json::Value(nullptr);
}

std::vector<std::string> members(const json::Value& hi) {
    std::vector<std::string> out;
    for (const auto& [key, value] : hi.items()) out.push_back(key);
    return out;
}

struct Handshake : ::testing::Test {
    LinkRig rig;
    Phone phone{rig.port};

    void SetUp() override { rig.state->set_upload_port(8421); }

    std::optional<std::string> send(std::string_view text, const Phone& from) { return exchange(from, text, rig.port); }
    std::optional<std::string> send(std::string_view text) { return send(text, phone); }
};

constexpr std::string_view trust_event = "vokta://cursor-link-trust";

constexpr std::string_view full_hello =
    R"({"appVersion":"3.0.1","deviceKey":"dk1","features":["usb-link-v1","blob-v1"],"model":"Pixel 8","protocol":1})";

TEST_F(Handshake, AFirstPairingWithALiveCodeLinksThePhoneAndTrustsIt) {
    rig.add_code("ABC234");
    const json::Value hi = hi_of(send("HELLO ABC234 " + std::string(full_hello)));
    ASSERT_FALSE(hi.is_null());
    EXPECT_EQ(members(hi), (std::vector<std::string>{"bundledAppVersion", "desktopId", "desktopVersion", "features",
                                                     "protocol", "secret", "uploadPort", "verdict"}));
    EXPECT_EQ(hi["bundledAppVersion"], "3.1.0");
    EXPECT_EQ(hi["desktopId"], desktop_instance_id(rig.files.files).value());
    EXPECT_EQ(hi["desktopVersion"], "0.10.3100");
    EXPECT_EQ(hi["features"], json::Value::parse(R"(["esp32-usb-link-v1","esp32-blob-v1"])"));
    EXPECT_EQ(hi["protocol"], 1);
    EXPECT_EQ(hi["uploadPort"], 8421);
    EXPECT_EQ(hi["verdict"], "compatible");
    const std::string secret = hi["secret"];
    EXPECT_EQ(secret.size(), 32u);
    EXPECT_EQ(secret.find_first_not_of("0123456789abcdef"), std::string::npos);

    const TrustStore trust = load_trust_store(rig.files.files);
    ASSERT_TRUE(trust.device);
    EXPECT_EQ(trust.device->device_key, "dk1");
    EXPECT_EQ(trust.device->secret, secret);
    EXPECT_EQ(trust.device->name, "Pixel 8");
    EXPECT_EQ(trust.device->app_version, "3.0.1");
    {
        auto fields = rig.state->lock();
        ASSERT_TRUE(fields->peer);
        EXPECT_EQ(fields->peer->device_key, "dk1");
        EXPECT_TRUE(fields->peer->blob_negotiated);
        EXPECT_TRUE(fields->pending_pairings.contains("ABC234")) << "the code stays usable";
    }
    const std::string origin = "lan(" + phone.address().text() + ")";
    EXPECT_EQ(rig.cal->all(), std::vector<std::string>{"[PC] route → " + origin + " (lanUp)"});
    EXPECT_EQ(rig.link_events(),
              std::vector<std::string>{R"({"phase":"connected","name":"Pixel 8","deviceKey":"dk1",)"
                                       R"("negotiation":"compatible","appVersion":"3.0.1","appProtocol":1,)"
                                       R"("route":"lan","switchReason":"lanUp"})"});

    // The phone did not hear the answer and asks again: the same secret, no new route.
    const json::Value again = hi_of(send("HELLO ABC234 " + std::string(full_hello)));
    EXPECT_EQ(again, hi);
    EXPECT_EQ(rig.cal->all().size(), 1u) << "no second route line";
}

// The code stays usable until it expires or its offer ends, whoever presents it and however often.
TEST_F(Handshake, APairingLeavesItsCodeLive) {
    rig.add_code("ABC234");
    const json::Value first = hi_of(send("HELLO ABC234 " + std::string(full_hello)));
    ASSERT_FALSE(first.is_null());
    EXPECT_TRUE(rig.state->lock()->pending_pairings.contains("ABC234"));

    // The app restarted and asks from a new socket: the same key gets the same secret, and the
    // phone is linked at its new address.
    const Phone restarted(rig.port);
    const json::Value again = hi_of(send("HELLO ABC234 " + std::string(full_hello), restarted));
    EXPECT_EQ(again["secret"], first["secret"]);
    EXPECT_TRUE(same_origin(*rig.state->lock()->peer->reply_origin, LanOrigin{restarted.address(), nullptr}));
    EXPECT_EQ(load_trust_store(rig.files.files).device->secret, first["secret"].get<std::string>());

    // A PING with the code from yet another socket is answered and changes nothing.
    const Phone pinging(rig.port);
    EXPECT_EQ(send("PING ABC234", pinging), "OK");
    EXPECT_TRUE(same_origin(*rig.state->lock()->peer->reply_origin, LanOrigin{restarted.address(), nullptr}));

    // Without a device key each pairing gets a secret of its own, and the trusted phone follows.
    std::set<std::string> secrets{first["secret"].get<std::string>()};
    for (int i = 0; i < 2; ++i) {
        const json::Value keyless = hi_of(send(R"(HELLO ABC234 {"protocol":1,"model":"Pixel 8"})"));
        ASSERT_FALSE(keyless.is_null());
        EXPECT_TRUE(secrets.insert(keyless["secret"].get<std::string>()).second) << "a new secret each time";
        const TrustStore trust = load_trust_store(rig.files.files);
        EXPECT_EQ(trust.device->secret, keyless["secret"].get<std::string>());
        EXPECT_EQ(trust.device->device_key, "");
    }
    EXPECT_TRUE(rig.state->lock()->pending_pairings.contains("ABC234"));
}

// Without a working credential store the secret cannot be kept: the phone still links for this
// run, and the failure is logged and told to the web app after the link, with its reason.
TEST_F(Handshake, APairingThatCannotBeSavedIsLoggedAndTold) {
    namespace cred = platform::credentials;
    const cred::CredentialError down{cred::CredentialErrorKind::Unavailable, "the Secret Service is not running"};
    rig.files.keys->fail(cred::CredentialCall::Read, down);
    rig.files.keys->fail(cred::CredentialCall::Write, down);
    const log::testing::CapturedLog captured;
    rig.add_code("ABC234");
    const json::Value hi = hi_of(send("HELLO ABC234 " + std::string(full_hello)));
    EXPECT_EQ(hi["verdict"], "compatible");
    EXPECT_EQ(hi["secret"].get<std::string>().size(), 32u);
    EXPECT_FALSE(std::filesystem::exists(*rig.files.files.app_data_dir / kTrustFile));

    const std::string error = "cursor_link_trust_protect: data protection key: the Secret Service is not running";
    const auto logged = captured.find("trust store: the paired phone could not be saved");
    ASSERT_TRUE(logged) << log::testing::describe(captured.events());
    EXPECT_EQ(logged->level, log::Level::Warn);
    EXPECT_EQ(logged->field("error"), error);
    const auto events = rig.events({kLinkEvent, trust_event}, true);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0].starts_with(R"(vokta://cursor-link {"phase":"connected")")) << events[0];
    EXPECT_EQ(events[1], std::string(trust_event) + R"( {"state":"saveFailed","error":")" + error + R"("})");
}

// A trusted phone coming back, over either route, renews its name, app version and last
// connection in the file; a save that fails leaves the file as it was and is told.
TEST(HandshakeTrusted, AReconnectRefreshesTheTrustedPhone) {
    struct Case {
        const char* label;
        bool bridge;
        bool save_fails;
    };
    const Case cases[] = {
        {"over the LAN", false, false},
        {"through the bridge", true, false},
        {"over the LAN, the disk full", false, true},
        {"through the bridge, the disk full", true, true},
    };
    const TrustedDevice stored{"dk1", "s3cret", "Old", "1.0", "2020-01-01T00:00:00.000000000Z"};
    constexpr std::string_view hello = R"(HELLO - {"protocol":1,"deviceKey":"dk1","secret":"s3cret",)"
                                       R"("model":"Pixel 9","appVersion":"3.0.1","features":["esp32-usb-link-v1"]})";
    for (const auto& c : cases) {
        LinkRig rig(false);
        ASSERT_EQ(save_trust_store(rig.files.files, stored), std::nullopt);
        const auto socket = std::make_shared<testing::RecordingSocket>();
        const auto transport = std::make_shared<framed_bulk::testing::ScriptedTransport>();
        const auto sender = framed_bulk::new_sender(transport, app_link::DataRoute::Esp32Usb, 247);
        if (c.bridge) {
            rig.state->lock()->bridge_route_active = true;
            attach_usb_link(*rig.state, 7, sender);
        }
        const MessageOrigin origin = c.bridge
                                         ? MessageOrigin{BridgeOrigin{sender, true}}
                                         : MessageOrigin{LanOrigin{LanAddress::v4({192, 168, 1, 30}, 50000), socket}};
        const log::testing::CapturedLog captured;
        {
            std::optional<platform::ScopedFault> disk_full;
            if (c.save_fails) disk_full.emplace(platform::FaultOp::FileSync, ENOSPC);
            dispatch_message(*rig.link, hello, origin, rig.app);
        }
        EXPECT_TRUE(rig.state->lock()->peer) << c.label;
        const TrustStore trust = load_trust_store(rig.files.files);
        ASSERT_TRUE(trust.device) << c.label;
        const auto told = rig.events({trust_event});
        if (!c.save_fails) {
            EXPECT_EQ(trust.device->device_key, "dk1") << c.label;
            EXPECT_EQ(trust.device->secret, "s3cret") << c.label;
            EXPECT_EQ(trust.device->name, "Pixel 9") << c.label;
            EXPECT_EQ(trust.device->app_version, "3.0.1") << c.label;
            const std::string& at = trust.device->last_connected_at;
            EXPECT_NE(at, stored.last_connected_at) << c.label;
            EXPECT_TRUE(at.size() == 30 && at[10] == 'T' && at.ends_with('Z')) << c.label << ": " << at;
            EXPECT_TRUE(told.empty()) << c.label;
            EXPECT_FALSE(captured.find("trust store: the paired phone could not be saved")) << c.label;
        } else {
            EXPECT_EQ(*trust.device, stored) << c.label;
            ASSERT_EQ(told.size(), 1u) << c.label;
            EXPECT_TRUE(told[0].starts_with(R"({"state":"saveFailed","error":"cursor_link_trust_write: )")) << told[0];
            EXPECT_TRUE(captured.find("trust store: the paired phone could not be saved")) << c.label;
        }
    }
}

TEST_F(Handshake, AHelloWithOnlyTheProtocolIsAPhoneWithoutKey) {
    rig.add_code("ABC234");
    const json::Value hi = hi_of(send(R"(HELLO ABC234 {"protocol":1})"));
    ASSERT_FALSE(hi.is_null());
    EXPECT_EQ(load_trust_store(rig.files.files).device->secret, hi["secret"].get<std::string>());
    const auto fields = rig.state->lock();
    EXPECT_EQ(fields->peer->name, "Phone");
    EXPECT_EQ(fields->peer->device_key, "");
}

TEST_F(Handshake, VerdictsAndRefusals) {
    ASSERT_EQ(save_trust_store(rig.files.files, TrustedDevice{"stored-key", "s3cret", "Old", "1.0", "t"}),
              std::nullopt);
    struct Case {
        const char* label;
        std::string text;
        std::optional<std::string> verdict;  // none: no answer at all
        std::vector<std::string> members;
        std::optional<std::string> event;
        bool code_kept;  // the code CODE22 is still live after it
    };
    const std::vector<std::string> four{"bundledAppVersion", "desktopVersion", "protocol", "verdict"};
    const std::vector<std::string> five{"bundledAppVersion", "desktopVersion", "features", "protocol", "verdict"};
    const Case cases[] = {
        {"no code", R"(HELLO - {"protocol":1})", std::nullopt, {}, std::nullopt, true},
        {"a code not live", R"(HELLO WRONG2 {"protocol":1})", std::nullopt, {}, std::nullopt, true},
        {"plain text", "HELLO CODE22 Pixel 4a", "appOutdated", four,
         R"({"phase":"incompatible","negotiation":"appOutdated","appProtocol":0})", false},
        {"protocol 0", R"(HELLO CODE22 {"protocol":0,"appVersion":"0.9"})", "appOutdated", four,
         R"({"phase":"incompatible","negotiation":"appOutdated","appVersion":"0.9","appProtocol":0})", false},
        {"protocol 2", R"(HELLO CODE22 {"protocol":2})", "desktopOutdated", four,
         R"({"phase":"incompatible","negotiation":"desktopOutdated","appProtocol":2})", false},
        {"protocol past 32 bits", R"(HELLO CODE22 {"protocol":4294967296})", "appOutdated", four,
         R"({"phase":"incompatible","negotiation":"appOutdated","appProtocol":0})", false},
        {"protocol not an integer", R"(HELLO CODE22 {"protocol":1.5})", "appOutdated", four,
         R"({"phase":"incompatible","negotiation":"appOutdated","appProtocol":0})", false},
        {"a member twice", R"(HELLO CODE22 {"protocol":1,"protocol":1})", "appOutdated", four,
         R"({"phase":"incompatible","negotiation":"appOutdated","appProtocol":0})", false},
        {"a secret not trusted", R"(HELLO CODE22 {"protocol":1,"secret":"guess"})", "revoked", five, std::nullopt,
         true},
    };
    for (const auto& c : cases) {
        rig.add_code("CODE22");
        const auto events_before = rig.link_events().size();
        // each case from an address of its own: refusals to one address are bounded
        const auto reply = send(c.text, Phone(rig.port, testing::fresh_loopback()));
        const json::Value hi = hi_of(reply);
        if (!c.verdict) {
            EXPECT_FALSE(reply) << c.label;
        } else {
            EXPECT_EQ(hi["verdict"], *c.verdict) << c.label;
            EXPECT_EQ(members(hi), c.members) << c.label;
        }
        const auto events = rig.link_events();
        if (c.event) {
            ASSERT_EQ(events.size(), events_before + 1) << c.label;
            EXPECT_EQ(events.back(), *c.event) << c.label;
        } else {
            EXPECT_EQ(events.size(), events_before) << c.label;
        }
        auto fields = rig.state->lock();
        EXPECT_FALSE(fields->peer) << c.label;
        EXPECT_EQ(fields->pending_pairings.contains("CODE22"), c.code_kept) << c.label;
    }
    EXPECT_EQ(load_trust_store(rig.files.files).device->name, "Old") << "no refusal touches the trusted phone";
}

TEST_F(Handshake, TheTrustedSecretLinksWithoutACode) {
    ASSERT_EQ(save_trust_store(rig.files.files, TrustedDevice{"stored-key", "s3cret", "Old", "1.0", "t"}),
              std::nullopt);
    const json::Value hi = hi_of(
        send(R"(HELLO - {"protocol":1,"secret":"s3cret","deviceKey":"new-key","model":"Pixel 9"})"));
    EXPECT_EQ(hi["verdict"], "compatible");
    EXPECT_EQ(hi["secret"], "s3cret");
    const TrustStore trust = load_trust_store(rig.files.files);
    EXPECT_EQ(trust.device->device_key, "stored-key") << "the stored key stays";
    EXPECT_EQ(trust.device->name, "Pixel 9");
    EXPECT_EQ(rig.state->lock()->peer->device_key, "new-key");

    // A second HELLO on the same route changes no route.
    ASSERT_TRUE(send(R"(HELLO - {"protocol":1,"secret":"s3cret","deviceKey":"new-key","model":"Pixel 9"})"));
    EXPECT_EQ(rig.cal->all().size(), 1u);
    const auto events = rig.link_events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_NE(events[1].find(R"("switchReason":"lanUp")"), std::string::npos) << events[1];
}

TEST(HandshakeThrottle, GuessingCodesFromOneAddressIsSlowedDown) {
    LinkRig rig(false);
    const auto socket = std::make_shared<testing::RecordingSocket>();
    const auto guesser = LanAddress::v4({192, 168, 1, 40}, 50000);
    const auto guesser_other_port = LanAddress::v4({192, 168, 1, 40}, 50001);
    const auto neighbour = LanAddress::v4({192, 168, 1, 41}, 50000);
    // Whether the message from that address got an answer.
    const auto answered = [&](std::string_view text, const LanAddress& from) {
        const auto before = socket->sent().size();
        dispatch_message(*rig.link, text, LanOrigin{from, socket}, rig.app);
        return socket->sent().size() > before;
    };
    rig.add_code("ABC234");
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(answered(R"(HELLO ZZZZZ2 {"protocol":1})", guesser));
    }
    EXPECT_FALSE(answered("PING 0123456789abcdef0123456789abcdef", guesser)) << "a stranger's PING with a dead token";
    // Five failures hold back the look-up of a code, not what needs none: an old app's hello is
    // refused as from anyone (its answers have a bound of their own) and the live code it names
    // is not looked up to be ended; a secret is judged. (This once asserted that every HELLO
    // from the address was ignored.)
    EXPECT_TRUE(answered(R"(HELLO ABC234 {"protocol":0})", guesser)) << "an old app's hello";
    EXPECT_TRUE(answered(R"(HELLO - {"protocol":1,"secret":"nope"})", guesser)) << "an unknown secret";
    EXPECT_FALSE(answered("PING ABC234", guesser_other_port)) << "from another port of the address too";
    EXPECT_TRUE(answered("PING ABC234", neighbour)) << "other addresses are not held back";
    EXPECT_TRUE(rig.state->lock()->pending_pairings.contains("ABC234"));

    rig.clock.advance(59s);
    EXPECT_FALSE(answered(R"(HELLO ABC234 {"protocol":1})", guesser));
    rig.clock.advance(1s);
    EXPECT_TRUE(answered(R"(HELLO ABC234 {"protocol":1})", guesser)) << "the window is over";
}

// The linked phone's own address, with wrong codes from another of its sockets or forged with
// its address: its code look-ups are held back, the linked phone never is.
TEST(HandshakeThrottle, WrongCodesFromThePhonesAddressLeaveThePhoneLinked) {
    constexpr std::string_view secret = "0123456789abcdef0123456789abcdef";
    const std::string trusted_hello = R"(HELLO - {"protocol":1,"deviceKey":"dk1","secret":")" + std::string(secret) +
                                      R"("})";
    struct Case {
        const char* label;
        std::string text;
        bool from_linked_endpoint;  // else from a new socket of the phone's address
        std::string reply_start;
    };
    const Case cases[] = {
        {"its keepalive PING", "PING", true, "OK"},
        {"its PING naming the live code", "PING ABC234", true, "OK"},
        {"its HELLO with the trusted secret", trusted_hello, true, R"(HI {"bundledAppVersion")"},
        {"the trusted secret from a new socket", trusted_hello, false, R"(HI {"bundledAppVersion")"},
        {"its HELLO with the live code", R"(HELLO ABC234 {"protocol":1,"deviceKey":"dk1"})", true,
         R"(HI {"bundledAppVersion")"},
    };
    for (const auto& c : cases) {
        LinkRig rig(false);
        const auto socket = std::make_shared<testing::RecordingSocket>();
        const auto endpoint = LanAddress::v4({192, 168, 1, 40}, 50000);
        const auto restarted = LanAddress::v4({192, 168, 1, 40}, 50001);
        const auto guesser = LanAddress::v4({192, 168, 1, 40}, 50002);
        const auto reply_to = [&](std::string_view text, const LanAddress& from) -> std::optional<std::string> {
            const auto before = socket->sent().size();
            dispatch_message(*rig.link, text, LanOrigin{from, socket}, rig.app);
            const auto sent = socket->sent();
            if (sent.size() == before) return std::nullopt;
            return sent.back().text;
        };
        ASSERT_EQ(save_trust_store(rig.files.files, TrustedDevice{"dk1", std::string(secret), "Pixel", "3.0", "t"}),
                  std::nullopt);
        ASSERT_TRUE(reply_to(trusted_hello, endpoint)) << c.label;
        rig.add_code("ABC234");
        for (int i = 0; i < 5; ++i) (void)reply_to(R"(HELLO ZZZZZ2 {"protocol":1})", guesser);
        ASSERT_FALSE(reply_to("PING ABC234", guesser)) << c.label << ": the guesser's code look-ups are held back";

        rig.clock.advance(5s);
        const auto reply = reply_to(c.text, c.from_linked_endpoint ? endpoint : restarted);
        if (!reply) {
            ADD_FAILURE() << c.label << ": no answer";
            continue;
        }
        EXPECT_TRUE(reply->starts_with(c.reply_start)) << c.label << ": " << *reply;
        EXPECT_EQ(reply->find(R"("verdict":"revoked")"), std::string::npos) << c.label << ": " << *reply;
        rig.clock.advance(5s);
        check_peer_liveness(*rig.link, rig.app);
        const auto fields = rig.state->lock();
        if (!fields->peer || !fields->peer->lan_clock) {
            ADD_FAILURE() << c.label << ": the link was lost";
            continue;
        }
        EXPECT_TRUE(
            same_origin(*fields->peer->reply_origin, LanOrigin{c.from_linked_endpoint ? endpoint : restarted, nullptr}))
            << c.label;
    }
}

TEST(HandshakeRefusals, RefusalsToOneAddressAreBounded) {
    struct Case {
        const char* label;
        std::string_view hello;
        bool told;  // whether each refusal reaches the web app
    };
    const Case cases[] = {
        {"an old app's hello", "HELLO x", true},
        {"a newer protocol", R"(HELLO - {"protocol":2})", true},
        {"an unknown secret", R"(HELLO - {"protocol":1,"secret":"nope"})", false},
    };
    for (const auto& c : cases) {
        LinkRig rig(false);
        const auto socket = std::make_shared<testing::RecordingSocket>();
        const auto sender = LanAddress::v4({192, 168, 1, 40}, 50000);
        const auto other_port = LanAddress::v4({192, 168, 1, 40}, 50001);
        const auto neighbour = LanAddress::v4({192, 168, 1, 41}, 50000);
        const auto replies_to = [&](const LanAddress& from, int times) {
            const auto before = socket->sent().size();
            for (int i = 0; i < times; ++i) dispatch_message(*rig.link, c.hello, LanOrigin{from, socket}, rig.app);
            return socket->sent().size() - before;
        };
        EXPECT_EQ(replies_to(sender, 10), kRefusalsPerAddress) << c.label;
        EXPECT_EQ(replies_to(other_port, 1), 0u) << c.label << ": from another port of the address";
        EXPECT_EQ(replies_to(neighbour, 1), 1u) << c.label << ": other addresses are not held back";
        EXPECT_EQ(rig.link_events().size(), c.told ? kRefusalsPerAddress + 1 : 0u) << c.label;
        rig.clock.advance(60s);
        EXPECT_EQ(replies_to(sender, 1), 1u) << c.label << ": the window is over";
    }
}

// Past the bound of answered refusals a refused hello is still what it says: the code it names
// ends, it is the last negotiation, and from the linked phone's own endpoint it ends that route,
// which the phone and the web app are told of, so that the screens do not keep a dead link.
TEST(HandshakeRefusals, ARefusalPastTheReplyBoundStillTakesItsStateChanges) {
    LinkRig rig(false);
    const auto socket = std::make_shared<testing::RecordingSocket>();
    const auto endpoint = LanAddress::v4({192, 168, 1, 40}, 50000);
    const auto other_port = LanAddress::v4({192, 168, 1, 40}, 50001);
    const auto replies_to = [&](std::string_view text, const LanAddress& from) {
        const auto before = socket->sent().size();
        dispatch_message(*rig.link, text, LanOrigin{from, socket}, rig.app);
        return socket->sent().size() - before;
    };
    ASSERT_EQ(save_trust_store(rig.files.files, TrustedDevice{"dk1", "s3cret", "Pixel", "3.0", "t"}), std::nullopt);
    ASSERT_EQ(replies_to(R"(HELLO - {"protocol":1,"deviceKey":"dk1","secret":"s3cret"})", endpoint), 1u);
    rig.add_code("CODE22");
    rig.add_code("CODE33");
    for (std::uint32_t i = 0; i < kRefusalsPerAddress; ++i) {
        ASSERT_EQ(replies_to(R"(HELLO - {"protocol":2})", other_port), 1u);
    }
    const auto events_before = rig.link_events().size();

    EXPECT_EQ(replies_to(R"(HELLO CODE22 {"protocol":0,"appVersion":"0.9"})", other_port), 0u) << "past the bound";
    EXPECT_EQ(rig.link_events().size(), events_before);
    {
        const auto fields = rig.state->lock();
        EXPECT_FALSE(fields->pending_pairings.contains("CODE22")) << "the code it named";
        ASSERT_TRUE(fields->last_negotiation);
        EXPECT_EQ(fields->last_negotiation->verdict, "appOutdated");
        EXPECT_EQ(fields->last_negotiation->app_version, "0.9");
        EXPECT_TRUE(fields->peer && fields->peer->lan_clock) << "another socket's refusal leaves the link";
    }

    EXPECT_EQ(replies_to(R"(HELLO CODE33 {"protocol":2})", endpoint), 1u) << "the linked endpoint is answered";
    const auto events = rig.link_events();
    ASSERT_EQ(events.size(), events_before + 1);
    EXPECT_EQ(events.back(), R"({"phase":"incompatible","negotiation":"desktopOutdated","appProtocol":2})");
    const auto fields = rig.state->lock();
    EXPECT_FALSE(fields->pending_pairings.contains("CODE33"));
    ASSERT_TRUE(fields->peer);
    EXPECT_FALSE(fields->peer->lan_clock) << "its route ends";
    EXPECT_EQ(fields->switch_reason, SwitchReason::LanLost);
}

TEST_F(Handshake, WordsThatAreNoCodesAreNoGuesses) {
    rig.add_code("ABC234");
    for (int i = 0; i < 8; ++i) {
        EXPECT_FALSE(send(R"(HELLO - {"protocol":1})"));
        EXPECT_FALSE(send("PING hello"));
    }
    EXPECT_TRUE(send(R"(HELLO ABC234 {"protocol":1})"));
}

TEST_F(Handshake, PingAnswersTheLinkedPhoneAndLinksWithALiveCode) {
    EXPECT_FALSE(send("PING")) << "a stranger";
    rig.add_code("ABC234");
    EXPECT_EQ(send("PING ABC234"), "OK");
    {
        auto fields = rig.state->lock();
        ASSERT_TRUE(fields->peer);
        EXPECT_EQ(fields->peer->name, "Phone");
        EXPECT_EQ(fields->peer->device_key, "");
        EXPECT_EQ(fields->switch_reason, SwitchReason::LanUp);
        EXPECT_TRUE(fields->pending_pairings.contains("ABC234")) << "a PING uses up nothing";
    }
    EXPECT_TRUE(rig.link_events().empty());
    EXPECT_EQ(send("PING anything"), "OK") << "the linked phone";

    const Phone other(rig.port);
    EXPECT_FALSE(send("PING", other));
    EXPECT_EQ(send("PING ABC234", other), "OK") << "a live code while another phone is linked";
    const auto fields = rig.state->lock();
    EXPECT_TRUE(same_origin(*fields->peer->reply_origin, LanOrigin{phone.address(), nullptr})) << "nothing changes";
}

TEST(HandshakeRandom, AFailedRandomSourceAnswersNoPairing) {
    struct FailingRandom final : platform::RandomSource {
        platform::Result<void> fill(std::span<std::uint8_t>) override {
            return std::unexpected(platform::Error{5, "entropy gone"});
        }
    } failing;
    LinkRig rig(true, &failing);
    const Phone phone(rig.port);
    rig.add_code("ABC234");
    EXPECT_FALSE(exchange(phone, R"(HELLO ABC234 {"protocol":1})", rig.port));
    EXPECT_FALSE(rig.state->lock()->peer);
    EXPECT_TRUE(rig.state->lock()->pending_pairings.contains("ABC234")) << "the code is not lost";
}

struct BridgeHandshake : ::testing::Test {
    LinkRig rig{false};
    std::shared_ptr<framed_bulk::testing::ScriptedTransport> transport =
        std::make_shared<framed_bulk::testing::ScriptedTransport>();
    std::shared_ptr<framed_bulk::FramedSender> sender = framed_bulk::new_sender(transport,
                                                                                app_link::DataRoute::Esp32Usb, 247);

    void SetUp() override {
        rig.state->lock()->bridge_route_active = true;
        attach_usb_link(*rig.state, 7, sender);
    }
    json::Value hello(std::string_view document) {
        dispatch_message(*rig.link, "HELLO - " + std::string(document), BridgeOrigin{sender, true}, rig.app);
        const auto texts = testing::bridge_texts(*transport);
        return texts.empty() ? json::Value(nullptr) : hi_of(texts.back());
    }
};

TEST_F(BridgeHandshake, WithoutTheLinkFeatureThePhoneIsTurnedAway) {
    const json::Value hi = hello(R"({"protocol":1,"features":["esp32-blob-v1","ESP32-USB-LINK-V1"]})");
    EXPECT_EQ(members(hi),
              (std::vector<std::string>{"bundledAppVersion", "desktopVersion", "features", "protocol", "verdict"}));
    EXPECT_EQ(hi["verdict"], "compatible");
    EXPECT_FALSE(rig.state->lock()->peer);
    EXPECT_EQ(rig.cal->all(),
              std::vector<std::string>{"[PC] rx HELLO over ESP32 USB without esp32-usb-link-v1 — handshake rejected"});
    EXPECT_TRUE(rig.link_events().empty());
}

TEST_F(BridgeHandshake, TheShortLinkTagLinksWithoutASecret) {
    ASSERT_EQ(save_trust_store(rig.files.files, TrustedDevice{"dk1", "s3cret", "Old", "1.0", "t"}), std::nullopt);
    const json::Value hi = hello(R"({"protocol":1,"deviceKey":"dk1","model":"Pixel 8","features":["usb-link-v1"]})");
    EXPECT_EQ(hi["verdict"], "compatible");
    EXPECT_FALSE(hi.contains("secret"));
    EXPECT_TRUE(hi.contains("desktopId"));
    {
        const auto fields = rig.state->lock();
        ASSERT_TRUE(fields->peer);
        EXPECT_TRUE(fields->peer->bridge_clock);
        EXPECT_TRUE(fields->peer->bridge_flag);
        EXPECT_FALSE(fields->peer->blob_negotiated);
    }
    EXPECT_EQ(load_trust_store(rig.files.files).device->name, "Pixel 8") << "the trusted phone is refreshed";
    EXPECT_EQ(load_trust_store(rig.files.files).device->secret, "s3cret");
    {
        const std::scoped_lock lock(rig.noted_generations->mutex);
        EXPECT_EQ(rig.noted_generations->values, std::vector<std::uint64_t>{7});
    }
    EXPECT_EQ(rig.cal->all(), std::vector<std::string>{"[PC] route → usb(Esp32Usb) (usbUp)"});
    const auto events = rig.link_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].find(R"("route":"usbEsp32","switchReason":"usbUp")"), std::string::npos) << events[0];
}

}  // namespace
}  // namespace vokta::cursor_link
