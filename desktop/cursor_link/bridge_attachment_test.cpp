// The bridge route's link as the cursor link follows it, and the feature tags.
#include "desktop/cursor_link/bridge_attachment.hpp"

#include <gtest/gtest.h>

#include "desktop/cursor_link/link_test_support.hpp"
#include "desktop/cursor_link/route_test_support.hpp"

namespace vokta::cursor_link {
namespace {

using namespace std::chrono_literals;
using framed_bulk::testing::ScriptedTransport;

struct BridgeAttachment : ::testing::Test {
    testing::LinkRig rig{false};
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    std::shared_ptr<framed_bulk::FramedSender> sender = framed_bulk::new_sender(transport,
                                                                                app_link::DataRoute::Esp32Usb, 247);

    std::optional<std::uint64_t> attached() {
        const auto fields = rig.state->lock();
        if (!fields->bridge_link) return std::nullopt;
        return fields->bridge_link->generation;
    }
};

TEST_F(BridgeAttachment, ReportsAboutAnOlderLinkChangeNothing) {
    attach_usb_link(*rig.state, 5, sender);
    detach_usb_link(*rig.state, 4);
    EXPECT_EQ(attached(), 5u);
    on_usb_link_down(*rig.link, rig.app, 4);
    EXPECT_EQ(attached(), 5u);
    attach_usb_link(*rig.state, 6, sender);
    detach_usb_link(*rig.state, 5);
    EXPECT_EQ(attached(), 6u) << "a newer attach replaces the older link";
    detach_usb_link(*rig.state, 6);
    EXPECT_EQ(attached(), std::nullopt);
}

TEST_F(BridgeAttachment, LinkDownEndsAPhoneLiveOnlyOnTheBridge) {
    struct Case {
        const char* label;
        std::optional<testing::PeerRoute> route;
        std::vector<std::string> cal;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"live on the bridge only",
         testing::PeerRoute{true, true, true, testing::Reply::None, false},
         {"[PC] usb link down (usbLost)"},
         {R"({"phase":"offline","switchReason":"usbLost"})"}},
        {"the LAN route still live",
         testing::PeerRoute{false, true, true, testing::Reply::Lan, true},
         {"[PC] usb link down (usbLost)"},
         {R"({"phase":"connected","name":"Pixel","negotiation":"compatible","route":"lan","switchReason":"usbLost"})"}},
        {"not live on the bridge", testing::PeerRoute{false, false, false, testing::Reply::Lan, true}, {}, {}},
        {"no phone", std::nullopt, {}, {}},
    };
    for (const auto& c : cases) {
        testing::LinkRig fresh(false);
        attach_usb_link(*fresh.state, 5, sender);
        if (c.route) {
            auto fields = fresh.state->lock();
            testing::link_peer(*fields, *c.route, testing::rig_start);
        }
        on_usb_link_down(*fresh.link, fresh.app, 5);
        EXPECT_FALSE(fresh.state->lock()->bridge_link) << c.label;
        EXPECT_EQ(fresh.cal->all(), c.cal) << c.label;
        EXPECT_EQ(fresh.link_events(), c.events) << c.label;
    }
}

TEST(FeatureTags, ThePhoneMayUseTheShortFormsAndNothingElse) {
    struct Case {
        std::vector<std::string> phone;
        std::string_view tag;
        bool negotiated;
    };
    const Case cases[] = {
        {{"usb-link-v1"}, kUsbLinkFeature, true},        {{"esp32-usb-link-v1"}, kUsbLinkFeature, true},
        {{"ESP32-USB-LINK-V1"}, kUsbLinkFeature, false}, {{"blob-v1"}, kBlobFeature, true},
        {{"blob-v1"}, kUsbLinkFeature, false},           {{}, kBlobFeature, false},
        {{"esp32-extra-v1"}, "esp32-extra-v1", false},   {{"usb-link-v1"}, "usb-link-v1", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(feature_negotiated(c.phone, c.tag), c.negotiated) << c.tag;
    }
    EXPECT_EQ(std::vector<std::string_view>(desktop_features().begin(), desktop_features().end()),
              (std::vector<std::string_view>{"esp32-usb-link-v1", "esp32-blob-v1"}));
}

TEST_F(BridgeAttachment, TheHooksDispatchTheTextsTheRouteHears) {
    auto link = rig.link;
    CursorLinkHooks hooks(link, rig.app);
    hooks.attach_usb_link(9, sender);
    EXPECT_EQ(attached(), 9u);
    rig.state->lock()->bridge_route_active = true;
    app_link::BlobReceiver blobs;
    const std::string hello = " HELLO - {\"protocol\":1,\"features\":[\"usb-link-v1\"]}\n";
    hooks.on_usb_message(9, sender, blobs, app_link::message::Text{{hello.begin(), hello.end()}});
    const auto texts = testing::bridge_texts(*transport);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(R"("verdict":"compatible")"), std::string::npos) << texts[0];
    EXPECT_TRUE(rig.state->lock()->peer);
    hooks.on_usb_link_down(9);
    EXPECT_FALSE(rig.state->lock()->peer);
}

}  // namespace
}  // namespace vokta::cursor_link
