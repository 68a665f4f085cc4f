// Screenshots from the phone through the bridge: naming, the extension check, the stall watch
// and the attached link's generation.
#include "desktop/cursor_link/image_transfer.hpp"

#include <gtest/gtest.h>

#include "desktop/bridge/app_link/app_link_test_support.hpp"
#include "desktop/bridge/framed_bulk/testing/scripted_transport.hpp"
#include "desktop/cursor_link/bridge_attachment.hpp"
#include "desktop/cursor_link/link_test_support.hpp"
#include "desktop/cursor_link/route_test_support.hpp"
#include "testing/eventually.hpp"

namespace vokta::cursor_link {
namespace {

using namespace std::chrono_literals;
using framed_bulk::testing::ScriptedTransport;
using Bytes = std::vector<std::uint8_t>;
namespace message = app_link::message;

TEST(UsbImageName, OnlyExactPngAndWebpKeepTheirExtension) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"image/png", "vokta-usb.png"},  {"image/webp", "vokta-usb.webp"},
        {"image/jpeg", "vokta-usb.jpg"}, {"IMAGE/PNG", "vokta-usb.jpg"},
        {"", "vokta-usb.jpg"},           {"image/png ", "vokta-usb.jpg"},
    };
    for (const auto& [type, name] : cases) EXPECT_EQ(usb_image_name(type), name) << type;
}

struct Ingested {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::size_t>> files;
};

struct ImageTransfer : ::testing::Test {
    std::shared_ptr<Ingested> ingested = std::make_shared<Ingested>();
    testing::LinkRig rig{false};
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    std::shared_ptr<framed_bulk::FramedSender> sender = framed_bulk::new_sender(transport,
                                                                                app_link::DataRoute::Esp32Usb, 247);
    app_link::BlobReceiver blobs;
    std::shared_ptr<CursorLink> link;
    const Bytes image = app_link::test_support::counting_bytes(600, 3);

    void SetUp() override {
        LinkServices services = rig.link->services();
        services.ingest_usb_image = [ingested = ingested](AppHandle&, const std::string& name, Bytes bytes,
                                                          std::string_view language) {
            EXPECT_EQ(language, "en-US");
            const std::scoped_lock lock(ingested->mutex);
            ingested->files.emplace_back(name, bytes.size());
        };
        link = std::make_shared<CursorLink>(rig.state, std::move(services));
        {
            auto fields = rig.state->lock();
            testing::link_peer(
                *fields, testing::PeerRoute{.bridge_route_active = true, .bridge_clock = true, .bridge_flag = true},
                rig.clock.now());
            fields->peer->blob_negotiated = true;
        }
        attach_usb_link(*rig.state, 3, sender);
    }
    void feed(const app_link::AppLinkMessage& record, std::uint64_t generation = 3) {
        on_usb_blob_frame(*link, rig.app, generation, sender, blobs, record);
    }
    void send_image(std::string type, std::uint32_t id) {
        feed(message::BlobBegin{id, static_cast<std::uint32_t>(image.size()), app_link::test_support::sha256(image),
                                std::move(type)});
        feed(message::BlobChunk{id, 0, Bytes(image.begin(), image.begin() + 300)});
        feed(message::BlobChunk{id, 1, Bytes(image.begin() + 300, image.end())});
        feed(message::BlobEnd{id});
    }
    std::vector<std::string> blob_events() {
        const std::scoped_lock lock(rig.app.mutex_);
        std::vector<std::string> out;
        for (const auto& event : rig.app.emitted) {
            if (event.event == kBlobEvent) out.push_back(event.payload);
        }
        return out;
    }
    std::vector<std::pair<std::string, std::size_t>> files() {
        rig.state->threads.join_all();
        const std::scoped_lock lock(ingested->mutex);
        auto out = ingested->files;
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(ImageTransfer, ACompleteImageIsReportedNamedAndHandedOn) {
    send_image("image/png", 1);
    send_image("IMAGE/PNG", 2);
    EXPECT_EQ(files(),
              (std::vector<std::pair<std::string, std::size_t>>{{"vokta-usb.jpg", 600}, {"vokta-usb.png", 600}}));
    const auto events = blob_events();
    ASSERT_FALSE(events.empty());
    EXPECT_NE(std::find(events.begin(), events.end(),
                        R"({"phase":"received","kind":"esp32Usb","received":600,"total":600})"),
              events.end());
    const auto lines = rig.cal->all();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[APP] usb image received (600 B, image/png)"), lines.end());
}

TEST_F(ImageTransfer, RefusedTransfersAreReportedWithTheReceiversCode) {
    const auto digest = app_link::test_support::sha256(image);
    const Bytes half(image.begin(), image.begin() + 300);
    struct Case {
        std::vector<app_link::AppLinkMessage> records;
        std::string code;
    };
    const std::vector<Case> cases{
        {{message::BlobBegin{1, 600, {}, "image/png"}, message::BlobChunk{1, 0, image}, message::BlobEnd{1}},
         "blob_checksum_mismatch"},
        {{message::BlobBegin{2, 300, digest, "image/png"}, message::BlobChunk{2, 0, image}}, "blob_overrun"},
        {{message::BlobBegin{3, 600, digest, "image/png"}, message::BlobChunk{3, 0, half}, message::BlobEnd{3}},
         "blob_truncated"},
        {{message::BlobBegin{4, static_cast<std::uint32_t>(kUsbImageCap + 1), digest, "image/png"}}, "blob_too_large"},
    };
    for (const Case& c : cases) {
        for (const auto& record : c.records) feed(record);
        const auto events = blob_events();
        ASSERT_FALSE(events.empty()) << c.code;
        EXPECT_EQ(events.back(),
                  R"({"phase":"error","kind":"esp32Usb","received":0,"total":0,"code":")" + c.code + R"("})");
        const auto lines = rig.cal->all();
        EXPECT_EQ(lines.back(), "[APP] usb image failed: " + c.code);
    }
    EXPECT_TRUE(files().empty());
    // Every begin was acknowledged to the phone through the bridge.
    std::size_t acks = 0;
    for (const auto& frame : transport->written()) acks += frame.bytes.size() > 2 && frame.bytes[2] == 19 ? 1 : 0;
    EXPECT_GE(acks, 3u);
}

TEST_F(ImageTransfer, WithoutTheBlobExtensionRecordsAreDroppedButTextsStillArrive) {
    rig.state->lock()->peer->blob_negotiated = false;
    send_image("image/png", 1);
    EXPECT_TRUE(files().empty());
    EXPECT_TRUE(blob_events().empty());
    const auto lines = rig.cal->all();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[PC] rx USB blob dropped: peer did not negotiate esp32-blob-v1"),
              lines.end());
    const std::string ping = "PING";
    feed(message::Text{{ping.begin(), ping.end()}});
    EXPECT_FALSE(testing::bridge_texts(*transport).empty()) << "the PING was answered";
}

TEST_F(ImageTransfer, TwentySilentSecondsStallATransferOnce) {
    feed(message::BlobBegin{7, 600, app_link::test_support::sha256(image), "image/png"});
    feed(message::BlobChunk{7, 0, Bytes(image.begin(), image.begin() + 300)});
    rig.clock.advance(19900ms);
    on_usb_blob_error(*link, rig.app, 3, sender, blobs);
    EXPECT_TRUE(blobs.receiving()) << "19.9 s is not yet a stall";
    rig.clock.advance(100ms);
    on_usb_blob_error(*link, rig.app, 3, sender, blobs);
    on_usb_blob_error(*link, rig.app, 3, sender, blobs);
    EXPECT_FALSE(blobs.receiving());
    const auto events = blob_events();
    EXPECT_EQ(std::count(events.begin(), events.end(),
                         R"({"phase":"error","kind":"esp32Usb","received":0,"total":0,"code":"blob_stalled"})"),
              1);
}

TEST_F(ImageTransfer, AChangedGenerationDropsEverything) {
    feed(message::BlobBegin{7, 600, app_link::test_support::sha256(image), "image/png"});
    attach_usb_link(*rig.state, 4, sender);
    const auto before = blob_events().size();
    feed(message::BlobChunk{7, 0, image}, 3);
    feed(message::BlobEnd{7}, 3);
    const std::string ping = "PING";
    feed(message::Text{{ping.begin(), ping.end()}}, 3);
    rig.clock.advance(30s);
    on_usb_blob_error(*link, rig.app, 3, sender, blobs);
    EXPECT_EQ(blob_events().size(), before);
    EXPECT_TRUE(files().empty());
    EXPECT_TRUE(testing::bridge_texts(*transport).empty());
}

}  // namespace
}  // namespace vokta::cursor_link
