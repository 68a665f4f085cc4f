#include "desktop/bridge/serial_status/serial_status.hpp"

#include <gtest/gtest.h>

#include "common/json/decode.hpp"
#include "desktop/bridge/serial_link/testing/bridge_on_pty.hpp"
#include "desktop/bridge/serial_status/testing/local_figures.hpp"
#include "testing/eventually.hpp"

namespace vokta::serial_status {
namespace {

namespace fw = vokta::testing::bridge_firmware;
using namespace std::chrono_literals;

TEST(SerialStatus, WithoutALinkOnlyTheProcessFiguresAreReported) {
    testing::LocalFigures local;
    local.census.generated = 3;
    local.census.skipped_no_route = 1;
    local.census.offered_writer = 2;
    local.census.completed_ok = 2;
    local.egress.touch_move = 5;
    serial_link::BridgeLinkRegistry registry;
    const auto status = serial_status(registry, 60, local.figures());
    EXPECT_EQ(json::encode_text(status),
              R"({"port":null,"alive":false,"touchMoveHz":null,"cursorEffectiveHz":60,"touchMoveBaseHz":500,)"
              R"("touchMoveClamped":false,"loadClampEnabled":true,"maxBatchBytes":256,"write":null,"writeRun":null,)"
              R"("firmwareLoad":null,"egress":{"touchMoveHz":0.0,"touchEdgeHz":0.0,"mouseHz":0.0,"keyboardHz":0.0,)"
              R"("penHz":0.0,"cursorHz":0.0,"cursorDroppedHz":0.0,"touchMoveTotal":5,"touchEdgeTotal":0,)"
              R"("mouseTotal":0,"keyboardTotal":0,"penTotal":0,"cursorTotal":2,"cursorFoldedOutboxTotal":0},)"
              R"("cursorCensus":{"motionIn":0,"generated":3,"skippedNoRoute":1,"skippedAbsent":0,"foldedOutbox":0,)"
              R"("offeredWriter":2,"foldedWriter":0,"overflowWriter":0,"completedOk":2,"failed":0,"ticks":0,)"
              R"("skippedUnchanged":0,"generatedByTick":0,"edgeShow":0,"edgeHide":0,"edgeFlash":0},)"
              R"("cursorConservation":{"pendingAtEnd":0,"generation":{"lhs":3,"rhs":3,"delta":0,"balanced":true},)"
              R"("writer":{"lhs":2,"rhs":2,"delta":0,"balanced":true}}})");
}

TEST(SerialStatus, EgressRatesFollowTheMetersWindow) {
    testing::LocalFigures local;
    serial_link::BridgeLinkRegistry registry;
    (void)serial_status(registry, 125, local.figures());
    local.egress.mouse = 50;
    local.clock.advance(100ms);
    EXPECT_EQ(serial_status(registry, 125, local.figures()).egress.mouse_hz, 0.0);
    local.clock.advance(150ms);
    EXPECT_EQ(serial_status(registry, 125, local.figures()).egress.mouse_hz, 200.0);
}

class SerialStatusOnBridge : public ::testing::Test {
protected:
    fw::BridgeFirmware firmware_;
    std::shared_ptr<serial_link::BridgeLinkRegistry> registry_ = vokta::serial_link::testing::registry_for(firmware_);
    testing::LocalFigures local_;

    std::shared_ptr<serial_link::SerialLink> open() {
        auto link = serial_link::open_bridge_port(*registry_, firmware_.port_path());
        EXPECT_TRUE(link) << link.error();
        return link ? *link : nullptr;
    }
};

TEST_F(SerialStatusOnBridge, ShowsTheLinkItsClampedCadenceAndTheFirmwaresLoad) {
    const auto link = open();
    ASSERT_TRUE(link);
    auto status = serial_status(*registry_, 125, local_.figures());
    EXPECT_EQ(status.port, firmware_.port_path());
    EXPECT_TRUE(status.alive);
    EXPECT_EQ(status.touch_move_hz, 500U);
    EXPECT_FALSE(status.touch_move_clamped);
    EXPECT_EQ(status.firmware_load, std::nullopt);
    EXPECT_EQ(status.cursor_conservation.pending_at_end, 0U);

    // A baseline and three windows with new drops engage the clamp.
    for (const std::uint32_t vdrop : {0U, 5U, 9U, 12U}) {
        fw::LoadReport report;
        report.vdrop = vdrop;
        firmware_.send_load(report);
    }
    ASSERT_TRUE(vokta::testing::eventually([&] {
        const auto load = serial_link::firmware_load_snapshot(*link->state, std::chrono::steady_clock::now());
        return load && load->vendor_drops == 12;
    }));
    status = serial_status(*registry_, 125, local_.figures());
    EXPECT_EQ(status.touch_move_hz, 250U);
    EXPECT_TRUE(status.touch_move_clamped);
    ASSERT_TRUE(status.firmware_load);
    EXPECT_EQ(status.firmware_load->vendor_drops, 12U);
    EXPECT_TRUE(status.firmware_load->line.starts_with("LOAD: "));

    serial_link::close_link(*link);
    EXPECT_FALSE(serial_status(*registry_, 125, local_.figures()).alive);
}

}  // namespace
}  // namespace vokta::serial_status
