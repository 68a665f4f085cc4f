#include "desktop/bridge/serial_link/writer_snapshots.hpp"

#include <future>
#include <string>

#include <gtest/gtest.h>

#include "desktop/bridge/serial_link/firmware_load.hpp"
#include "desktop/bridge/serial_link/testing/scripted_link.hpp"
#include "testing/eventually.hpp"

namespace vokta::serial_link {
namespace {

using namespace std::chrono_literals;

class WriterSnapshots : public ::testing::Test {
protected:
    // Waits until the writer has stored a window.
    [[nodiscard]] bool window_stored() const {
        return vokta::testing::eventually([&] { return link_.writer->last_window().has_value(); });
    }

    serial_link::testing::ScriptedLink bridge_;
    SerialLink& link_ = *bridge_.link;
    serial_link::testing::ScriptedPort& port_ = *bridge_.port;
    const SteadyTime t0_ = bridge_.clock.now();
};

TEST_F(WriterSnapshots, NothingBeforeTheFirstWindowOrWithoutAnActiveLink) {
    BridgeLinkRegistry registry;
    EXPECT_EQ(write_run_snapshot(registry, "start"), std::nullopt);

    ASSERT_TRUE(link_.writer->enqueue_write(WriteClass::hid, {1}));
    EXPECT_EQ(write_run_snapshot(link_, "start"), std::nullopt);
    EXPECT_EQ(writer_window_snapshot(link_), std::nullopt);
}

TEST_F(WriterSnapshots, TheLastWindowAgesFromItsClose) {
    ASSERT_TRUE(link_.writer->enqueue_write(WriteClass::hid, {1}));
    bridge_.clock.advance(1s);
    ASSERT_TRUE(link_.writer->enqueue_write(WriteClass::hid, {2}));
    ASSERT_TRUE(window_stored());
    bridge_.clock.advance(250ms);

    const auto window = writer_window_snapshot(link_);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->age_ms, 250U);
    EXPECT_EQ(window->batches, 2U);
    EXPECT_EQ(link_.writer->last_window()->snapshot.age_ms, 0U);
}

TEST_F(WriterSnapshots, RunSummaryLineOfAScriptedRun) {
    // A one-byte HID report held 3 ms at the port while an app-link frame waits behind it.
    ASSERT_TRUE(bridge_.hold_port());
    auto frame = std::async(std::launch::async,
                            [&] { return link_.writer->enqueue_write(WriteClass::reliable, {0x20, 1, 2, 3}); });
    ASSERT_TRUE(vokta::testing::eventually([&] { return link_.writer->queued(WriteClass::reliable) == 1; }));
    bridge_.clock.advance(3ms);
    port_.open_gate();
    ASSERT_TRUE(frame.get());

    ASSERT_TRUE(take_firmware_stats_line(*link_.state, link_.port, "LOAD: p50=5 vdrop=2", t0_ + 500ms));
    // A second later a report the port takes at the second try closes the window.
    bridge_.clock.advance(1s);
    port_.script_zeros(1);
    ASSERT_TRUE(link_.writer->enqueue_write(WriteClass::hid, {9, 9}));
    ASSERT_TRUE(window_stored());
    // One cursor frame waits behind a held write.
    ASSERT_TRUE(bridge_.hold_port());
    ASSERT_TRUE(link_.writer->enqueue_nowait(WriteClass::cursor, {0x21}));

    EXPECT_EQ(write_run_snapshot(link_, "warmup"),
              "serialWriter phase=warmup windowSecs=1.0 batches=3 frames=3 bytes=7 framesPerBatchAvg=1.00 "
              "framesPerBatchMax=1 "
              "queueWaitHidMs=LatencyMs { count: 2, avg: 0.0, p50: 0.0, p95: 0.0, p99: 0.0, p999: 0.0, max: 0.0 } "
              "queueWaitReliableMs=LatencyMs { count: 1, avg: 3.0, p50: 3.0, p95: 3.0, p99: 3.0, p999: 3.0, max: 3.0 } "
              "portWriteMs=LatencyMs { count: 3, avg: 1.0, p50: 0.0, p95: 3.0, p99: 3.0, p999: 3.0, max: 3.0 } "
              "writeErrors=0 zeroWrites=1 cursorPending=1 "
              "firmwareLoad=Some(FirmwareLoadStats { line: \"LOAD: p50=5 vdrop=2\", age_ms: 503, loop_p50_us: 5, "
              "loop_p95_us: 0, loop_p99_us: 0, loop_max_us: 0, vendor_water: 0, hid_a_water: 0, mouse_water: 0, "
              "vendor_drops: 2, cursor_superseded: 0, resync: 0, hid_a_overflow: 0, mouse_overflow: 0 })");
}

TEST_F(WriterSnapshots, RunSummaryWithoutFirmwareFigures) {
    ASSERT_TRUE(link_.writer->enqueue_write(WriteClass::hid, {1}));
    bridge_.clock.advance(1500ms);
    ASSERT_TRUE(link_.writer->enqueue_write(WriteClass::hid, {2}));
    ASSERT_TRUE(window_stored());
    const auto line = write_run_snapshot(link_, "end");
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->starts_with("serialWriter phase=end windowSecs=1.5 batches=2 ")) << *line;
    EXPECT_TRUE(line->ends_with(" cursorPending=0 firmwareLoad=None")) << *line;
}

}  // namespace
}  // namespace vokta::serial_link
