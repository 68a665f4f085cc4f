// The bridge data route between the phone app double behind the bridge firmware double and the
// desktop's cursor link: a pairing over the bridge, the cursor stream's packets at the phone, and
// screenshots ingested under their names or refused with the receiver's code.
#include <gtest/gtest.h>

#include <algorithm>

#include "desktop/bridge/esp32_route/esp32_route.hpp"
#include "desktop/bridge/serial_link/testing/bridge_on_pty.hpp"
#include "desktop/cursor_link/bridge_attachment.hpp"
#include "desktop/cursor_link/cursor_stream.hpp"
#include "desktop/cursor_link/image_transfer.hpp"
#include "desktop/cursor_link/link_test_support.hpp"
#include "testing/eventually.hpp"
#include "testing/phone_app/bridge_carrier.hpp"

namespace vokta::cursor_link {
namespace {

using namespace vokta::esp32_route;

using namespace std::chrono_literals;
namespace fw = vokta::testing::bridge_firmware;
namespace phone = vokta::testing::phone_app;
using Bytes = std::vector<std::uint8_t>;

struct Ingested {
    std::mutex mutex;
    std::vector<std::pair<std::string, Bytes>> files;
};

struct PhoneBehindBridge : ::testing::Test {
    fw::BridgeFirmware firmware;
    std::shared_ptr<serial_link::BridgeLinkRegistry> registry = vokta::serial_link::testing::registry_for(firmware);
    std::shared_ptr<Ingested> ingested = std::make_shared<Ingested>();
    cursor_link::testing::LinkRig rig{false};
    std::shared_ptr<CursorLink> link;
    std::unique_ptr<Esp32RouteState> route;
    std::unique_ptr<phone::BridgeCarrier> carrier;

    void SetUp() override {
        LinkServices services = rig.link->services();
        services.ingest_usb_image = [ingested = ingested](AppHandle&, const std::string& name, Bytes bytes,
                                                          std::string_view) {
            const std::scoped_lock lock(ingested->mutex);
            ingested->files.emplace_back(name, std::move(bytes));
        };
        link = std::make_shared<CursorLink>(rig.state, std::move(services));
        rig.state->lock()->bridge_route_active = true;
        auto answered = vokta::serial_link::testing::answered_link(*registry, firmware);
        ASSERT_TRUE(answered) << answered.error();
        route = std::make_unique<Esp32RouteState>(registry, std::make_shared<CursorLinkHooks>(link, rig.app));
        route->step(firmware.port_path());
        ASSERT_TRUE(route->status().open);

        phone::PhoneProfile profile;
        profile.hello.device_key = "dk-bridge";
        profile.hello.features = {"esp32-usb-link-v1", "esp32-blob-v1"};
        profile.keepalive = std::nullopt;
        carrier = std::make_unique<phone::BridgeCarrier>(firmware, profile);
        // A pairing code as an offer leaves it (offers themselves need the LAN socket).
        rig.add_code("482913", rig.clock.now());
        phone::Hello hello = profile.hello;
        hello.arg = "482913";
        carrier->hello(hello);
        ASSERT_TRUE(carrier->wait_for_text(5s, [](std::string_view text) {
            return text.starts_with("HI ") && text.find(R"("verdict":"compatible")") != std::string_view::npos;
        })) << "no HI through the bridge";
        ASSERT_TRUE(rig.state->cursor_target());
    }
    void TearDown() override {
        cursor_stream::shut_down(*rig.state);
        carrier.reset();
        route.reset();
        serial_link::close_active(*registry);
    }

    std::vector<std::string> names() {
        const std::scoped_lock lock(ingested->mutex);
        std::vector<std::string> out;
        for (const auto& [name, bytes] : ingested->files) out.push_back(name);
        return out;
    }
    std::vector<std::string> blob_errors() {
        const std::scoped_lock lock(rig.app.mutex_);
        std::vector<std::string> out;
        for (const auto& event : rig.app.emitted) {
            if (event.event == kBlobEvent && event.payload.find(R"("phase":"error")") != std::string::npos) {
                out.push_back(event.payload);
            }
        }
        return out;
    }
};

Bytes picture(std::size_t size) {
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(i * 7U + 1U);
    return out;
}

TEST_F(PhoneBehindBridge, ScreenshotsAreIngestedUnderTheirNamesAndBrokenOnesRefused) {
    const Bytes image = picture(5000);
    carrier->send_blob(1, image, "image/png");
    ASSERT_TRUE(vokta::testing::eventually([&] { return names().size() == 1; }));
    carrier->send_blob(2, image, "image/jpeg");
    carrier->send_blob(3, image, "IMAGE/PNG");
    carrier->send_blob(4, image, "");
    ASSERT_TRUE(vokta::testing::eventually([&] { return names().size() == 4; }))
        << ::testing::PrintToString(blob_errors()) << ::testing::PrintToString(names());
    auto got = names();
    std::sort(got.begin() + 1, got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"vokta-usb.png", "vokta-usb.jpg", "vokta-usb.jpg", "vokta-usb.jpg"}));
    {
        const std::scoped_lock lock(ingested->mutex);
        EXPECT_EQ(ingested->files.front().second, image) << "the bytes arrive as sent";
    }
    EXPECT_FALSE(carrier->blob_acks().empty()) << "the phone heard the acknowledgements";

    const std::vector<std::pair<phone::BlobSend, std::string>> broken{
        {phone::BlobSend::WrongDigest, "blob_checksum_mismatch"},
        {phone::BlobSend::Overrun, "blob_overrun"},
        {phone::BlobSend::Truncated, "blob_truncated"},
    };
    std::uint32_t id = 10;
    for (const auto& [how, code] : broken) {
        carrier->send_blob(id++, image, "image/png", how);
        ASSERT_TRUE(vokta::testing::eventually([&, code = code] {
            const auto errors = blob_errors();
            return !errors.empty() && errors.back().find(code) != std::string::npos;
        })) << code;
    }
    EXPECT_EQ(names().size(), 4u);
}

TEST_F(PhoneBehindBridge, TheCursorStreamReachesThePhoneThroughTheBoard) {
    cursor_stream::start(*rig.state);
    rig.state->sample_slot()->publish(30.0, 60.0);
    ASSERT_TRUE(vokta::testing::eventually([&] {
        const auto packets = carrier->cursor_packets();
        return !packets.empty() && packets.back().message.x == 9830;
    }));
    cursor_stream::stop_and_hide(*rig.state);
    ASSERT_TRUE(vokta::testing::eventually([&] { return !carrier->cursor_packets().back().message.visible(); }));
}

}  // namespace
}  // namespace vokta::cursor_link
