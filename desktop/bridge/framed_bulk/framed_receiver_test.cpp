#include "desktop/bridge/framed_bulk/framed_receiver.hpp"

#include <gtest/gtest.h>

#include "desktop/bridge/framed_bulk/testing/scripted_transport.hpp"

namespace vokta::framed_bulk {
namespace {

using testing::ScriptedTransport;

std::vector<std::uint8_t> text_frames(std::string_view text, std::uint16_t& ids) {
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    std::vector<std::uint8_t> wire;
    const auto frames = app_link::chunk_text(bytes, ids, 247);
    for (const auto& frame : *frames) {
        const auto encoded = frame.encode();
        wire.insert(wire.end(), encoded.begin(), encoded.end());
    }
    return wire;
}

app_link::message::Text text(std::string_view s) { return {{s.begin(), s.end()}}; }

TEST(FramedReceiver, KeepsTheSecondMessageOfOneReadForTheNextCall) {
    auto transport = std::make_shared<ScriptedTransport>();
    std::uint16_t ids = 0;
    auto wire = text_frames("first", ids);
    const auto cursor = app_link::cursor_frame({1, 2, 3, 4, 5, 6, 7, 8}).encode();
    wire.insert(wire.end(), cursor.begin(), cursor.end());
    transport->queue_read(wire);
    FramedReceiver receiver(transport, nullptr);

    auto first = receiver.next_message(std::chrono::milliseconds(200));
    ASSERT_TRUE(first && *first);
    EXPECT_EQ(**first, app_link::AppLinkMessage(text("first")));
    auto second = receiver.next_message(std::chrono::milliseconds(200));
    ASSERT_TRUE(second && *second);
    EXPECT_EQ(**second, app_link::AppLinkMessage(app_link::message::Cursor{{1, 2, 3, 4, 5, 6, 7, 8}}));
    EXPECT_EQ(transport->recv_calls(), 1u);
    auto none = receiver.next_message(std::chrono::milliseconds(200));
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
}

TEST(FramedReceiver, PutsTogetherWhatArrivesInPiecesAndSkipsNoise) {
    auto transport = std::make_shared<ScriptedTransport>();
    std::uint16_t ids = 0;
    auto wire = text_frames(std::string(600, 'z'), ids);
    wire.insert(wire.begin(), {0x13, 0xA5, 0x00});
    FramedReceiver receiver(transport, nullptr);
    std::optional<app_link::AppLinkMessage> got;
    for (std::size_t at = 0; at < wire.size(); at += 100) {
        transport->queue_read({wire.begin() + static_cast<std::ptrdiff_t>(at),
                               wire.begin() + static_cast<std::ptrdiff_t>(std::min(wire.size(), at + 100))});
        auto next = receiver.next_message(std::chrono::milliseconds(200));
        ASSERT_TRUE(next);
        if (*next) got = std::move(*next);
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, app_link::AppLinkMessage(text(std::string(600, 'z'))));
}

}  // namespace
}  // namespace vokta::framed_bulk
