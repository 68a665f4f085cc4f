#include "desktop/input/mapping_capture/raw_input_worker.hpp"

#include <gtest/gtest.h>

#include "desktop/input/mapping_capture/capture_records.hpp"
#include "desktop/input/mapping_window/fake_shell.hpp"
#include "testing/case_names.hpp"
#include "testing/fake_clock.hpp"

namespace vokta::mapping_capture {
namespace {

using platform::RawInputMessage;
using platform::RawMousePacket;

RawInputMessage motion(std::int32_t dx, std::int32_t dy) {
    RawMousePacket packet{};
    packet.dx = dx;
    packet.dy = dy;
    return {packet, false};
}

RawInputMessage buttons(std::uint16_t flags, std::int16_t data = 0, std::uint16_t move_flags = 0) {
    RawMousePacket packet{};
    packet.flags = move_flags;
    packet.button_flags = flags;
    packet.button_data = data;
    return {packet, false};
}

class WindowProcedure : public ::testing::Test {
protected:
    WindowProcedure() {
        services.wall = &wall;
        services.monotonic = &clock;
        services.io_log_enabled = [this] { return io_log; };
        shared.active = true;
        shared.app = &shell;
    }

    void feed(const std::vector<RawInputMessage>& messages) {
        for (const auto& message : messages) {
            handle_raw_input(shared, services, message);
        }
    }

    vokta::testing::FakeWallClock wall{
        std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'000))};
    vokta::testing::FakeMonotonicClock clock;
    bool io_log = false;
    CaptureServices services;
    CaptureShared shared;
    mapping_window::testing::FakeShell shell;
};

TEST_F(WindowProcedure, SumsRelativeMotionAndCountsEveryPacket) {
    feed({motion(2, 0), motion(3, -1), motion(0, 0)});
    EXPECT_EQ(shared.sums.dx.load(), 5);
    EXPECT_EQ(shared.sums.dy.load(), -1);
    EXPECT_EQ(shared.sums.pending.load(), 2);
    EXPECT_EQ(shared.counters.wm_input_total.load(), 3u);
    EXPECT_EQ(shared.counters.rel_samples.load(), 2u);
    EXPECT_TRUE(shell.sent.empty());
}

TEST_F(WindowProcedure, IgnoresInputWhileNotActive) {
    shared.active = false;
    feed({motion(4, 4), buttons(0x1)});
    EXPECT_EQ(shared.counters.wm_input_total.load(), 0u);
    EXPECT_EQ(shared.sums.pending.load(), 0);
    EXPECT_TRUE(shell.sent.empty());
}

struct ButtonCase {
    const char* name;
    RawInputMessage packet;
    std::vector<std::string> payloads;  // in emission order, button and wheel events alike
    std::uint64_t abs_dropped;
    friend void PrintTo(const ButtonCase& c, std::ostream* os) { *os << c.name; }
};

class ButtonsAndWheel : public WindowProcedure, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(ButtonsAndWheel, EmitsToTheMappingWindowInTableOrder) {
    const auto& c = GetParam();
    feed({c.packet});
    std::vector<std::string> payloads;
    for (const auto& sent : shell.sent) {
        EXPECT_EQ(sent.to, "mapping");
        payloads.push_back(sent.event + " " + sent.payload);
    }
    EXPECT_EQ(payloads, c.payloads);
    EXPECT_EQ(shared.counters.abs_samples_dropped.load(), c.abs_dropped);
    EXPECT_EQ(shared.sums.pending.load(), 0);
}

const std::string stamp = R"("timestampMs":1700000000000.0})";

INSTANTIATE_TEST_SUITE_P(
    Packets, ButtonsAndWheel,
    ::testing::Values(
        ButtonCase{
            "left_down", buttons(0x1), {std::string(button_event) + R"( {"type":"down","button":0,)" + stamp}, 0},
        ButtonCase{"right_up_middle_down",
                   buttons(0x8 | 0x10),
                   {std::string(button_event) + R"( {"type":"up","button":2,)" + stamp,
                    std::string(button_event) + R"( {"type":"down","button":1,)" + stamp},
                   0},
        ButtonCase{"extra_buttons",
                   buttons(0x40 | 0x200),
                   {std::string(button_event) + R"( {"type":"down","button":3,)" + stamp,
                    std::string(button_event) + R"( {"type":"up","button":4,)" + stamp},
                   0},
        ButtonCase{
            "wheel_towards_user", buttons(0x400, 240), {std::string(wheel_event) + R"( {"deltaY":-200.0,)" + stamp}, 0},
        ButtonCase{"wheel_away", buttons(0x400, -120), {std::string(wheel_event) + R"( {"deltaY":100.0,)" + stamp}, 0},
        ButtonCase{"wheel_zero", buttons(0x400, 0), {}, 0},
        ButtonCase{"absolute_with_button",
                   buttons(0x2, 0, RawMousePacket::move_absolute),
                   {std::string(button_event) + R"( {"type":"up","button":0,)" + stamp},
                   1}),
    case_names::by_name);

TEST_F(WindowProcedure, KeepsAtMostSixtyFourInstantsWhileTheIoLogIsOn) {
    io_log = true;
    for (int i = 0; i < 70; ++i) {
        clock.advance(std::chrono::microseconds(100));
        feed({motion(1, 0)});
    }
    const std::scoped_lock lock(shared.sample_mutex);
    EXPECT_EQ(shared.timing.instants.size(), max_sample_instants);
    EXPECT_EQ(shared.timing.did_not_fit, 6u);
    EXPECT_EQ(shared.timing.all_samples, 70u);
    EXPECT_EQ(shared.sums.dx.load(), 70);
}

}  // namespace
}  // namespace vokta::mapping_capture
