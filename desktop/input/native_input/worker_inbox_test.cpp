#include "desktop/input/native_input/worker_inbox.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vokta::native_input {
namespace {

using common::Delivery;
using platform::RawInputMessage;
using platform::RawKeyPacket;
using platform::RawMousePacket;

RawInputMessage inbox_mouse(std::uint16_t button_flags, std::int32_t dx = 3) {
    return {RawMousePacket{.device = 1, .button_flags = button_flags, .dx = dx}};
}

TEST(WorkerInbox, OnlyMotionMayBeDropped) {
    struct Case {
        std::string name;
        WorkerMessage message;
        Delivery delivery;
    };
    const std::vector<Case> cases = {
        {"relative motion", inbox_mouse(0), Delivery::MayDrop},
        {"absolute motion", RawInputMessage{RawMousePacket{.flags = RawMousePacket::move_absolute}}, Delivery::MayDrop},
        {"motion with a button release", inbox_mouse(0x2), Delivery::MustDeliver},
        {"X2 button release", inbox_mouse(0x200, 0), Delivery::MustDeliver},
        {"wheel step", inbox_mouse(RawMousePacket::wheel, 0), Delivery::MustDeliver},
        {"horizontal wheel step", inbox_mouse(RawMousePacket::hwheel, 0), Delivery::MustDeliver},
        {"key release", RawInputMessage{RawKeyPacket{1, 0x1E, RawKeyPacket::key_break}}, Delivery::MustDeliver},
        {"device removed", RawInputMessage{platform::InputDeviceRemoved{1}}, Delivery::MustDeliver},
        {"foreground changed", RawInputMessage{platform::ForegroundChanged{}}, Delivery::MustDeliver},
        {"wake", WakeMessage{}, Delivery::MustDeliver},
        {"close", CloseMessage{}, Delivery::MustDeliver},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(delivery_of(c.message), c.delivery) << c.name;
    }
}

// A worker that fell behind a motion flood still gets the release and the close, in order.
TEST(WorkerInbox, FullInboxKeepsReleasesAndTheCloseBehindMotion) {
    WorkerInbox inbox(2);
    inbox.post(inbox_mouse(0, 1));
    inbox.post(inbox_mouse(0, 2));
    inbox.post(inbox_mouse(0, 3));
    inbox.post(inbox_mouse(0x2, 0));
    EXPECT_TRUE(inbox.push(CloseMessage{}));

    std::vector<std::string> popped;
    while (auto message = inbox.pop(std::chrono::steady_clock::now())) {
        if (std::holds_alternative<CloseMessage>(*message)) {
            popped.emplace_back("close");
            continue;
        }
        const auto& mouse = std::get<RawMousePacket>(std::get<RawInputMessage>(*message).body);
        popped.push_back(mouse.button_flags != 0 ? "left up" : "motion " + std::to_string(mouse.dx));
    }
    EXPECT_EQ(popped, (std::vector<std::string>{"left up", "close"}));
    EXPECT_EQ(inbox.counters().dropped, 3U);
}

}  // namespace
}  // namespace vokta::native_input
