#include "desktop/bridge/esp32_route/route_reader.hpp"

#include <gtest/gtest.h>

#include "common/log/testing.hpp"
#include "desktop/bridge/esp32_route/esp32_route.hpp"
#include "desktop/bridge/framed_bulk/testing/recording_usb_link.hpp"
#include "desktop/bridge/framed_bulk/testing/scripted_transport.hpp"
#include "testing/fake_clock.hpp"

namespace vokta::esp32_route {
namespace {

using framed_bulk::testing::RecordingUsbLink;
using framed_bulk::testing::ScriptedTransport;
using serial_link::AppLinkError;

struct Reader {
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    std::shared_ptr<RecordingUsbLink> hooks = std::make_shared<RecordingUsbLink>();
    std::shared_ptr<RouteFlags> flags = std::make_shared<RouteFlags>();
    vokta::testing::FakeMonotonicClock clock;

    // Runs the reader on this thread until it ends by itself.
    void run() {
        auto sender = framed_bulk::new_sender(transport, app_link::DataRoute::Esp32Usb, route_frame_limit, clock);
        ReaderParts parts;
        parts.receiver = std::make_unique<framed_bulk::FramedReceiver>(transport, sender->shared(), clock);
        parts.blobs = std::make_unique<app_link::BlobReceiver>();
        parts.sender = sender;
        parts.flags = flags;
        parts.generation = 7;
        parts.hooks = hooks;
        parts.clock = &clock;
        run_reader(std::move(parts));
    }
};

std::vector<std::uint8_t> cursor_bytes() { return app_link::cursor_frame({1, 2, 3, 4, 5, 6, 7, 8}).encode(); }

TEST(RouteReader, TenReadErrorsInARowEndIt) {
    log::testing::CapturedLog captured;
    Reader reader;
    for (int i = 0; i < 9; ++i) reader.transport->queue_read_error(AppLinkError::io("port gone"));
    reader.transport->queue_read(cursor_bytes());  // a message starts the count again
    for (int i = 0; i < 10; ++i) reader.transport->queue_read_error(AppLinkError::io("port gone"));
    reader.transport->queue_read(cursor_bytes());  // never read
    reader.run();

    EXPECT_FALSE(reader.flags->reader_running);
    EXPECT_EQ(reader.hooks->link_down(), std::vector<std::uint64_t>{7});
    ASSERT_EQ(reader.hooks->messages().size(), 1u);
    EXPECT_EQ(reader.hooks->messages()[0].generation, 7u);
    EXPECT_EQ(reader.transport->recv_calls(), 20u);
    const auto tenth = captured.find("esp32 data route read error (10): link io: port gone");
    EXPECT_TRUE(tenth);
    EXPECT_FALSE(captured.find("esp32 data route read error (11): link io: port gone"));
    EXPECT_EQ(captured.find_all("esp32 data route read error (9): link io: port gone").size(), 2u);
}

TEST(RouteReader, AClosedLinkEndsItAtOnceAndATimeOutIsAQuietRead) {
    log::testing::CapturedLog captured;
    Reader reader;
    reader.transport->queue_read_error(AppLinkError::timed_out());
    reader.transport->queue_read_error(AppLinkError::closed());
    reader.run();
    EXPECT_EQ(reader.hooks->idle_ticks(), 1u);
    EXPECT_EQ(reader.hooks->link_down(), std::vector<std::uint64_t>{7});
    EXPECT_TRUE(captured.find("esp32 data route: serial link closed"));
    EXPECT_TRUE(captured.find_containing("read error") == std::nullopt);
}

}  // namespace
}  // namespace vokta::esp32_route
