#include "desktop/runtime_engine/router/engine.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop/runtime_engine/router/testing/router_fixture.hpp"
#include "desktop/runtime_engine/router/trail_sink.hpp"

namespace vokta::runtime_engine::router {
namespace {

using json::Value;
using testing::RecordingApp;
using testing::RouterHarness;

TEST(TrailSinkTable, StoresSlotsBelowTen) {
    const std::pair<std::uint32_t, bool> cases[] = {{3, true}, {12, false}};
    for (const auto& [slot, stored] : cases) {
        SCOPED_TRACE(slot);
        auto trails = std::make_shared<TrailCell>();
        TrailSink sink(trails);
        sink.on_up(slot, 20, 30);
        const auto state = trails->try_borrow();
        EXPECT_EQ(state->changed, stored);
        if (stored) {
            EXPECT_EQ(state->slots[slot].x, 20);
            EXPECT_FALSE(state->slots[slot].down);
            EXPECT_TRUE(state->slots[slot].seen);
        }
    }
}

TEST(TrailSwitchTest, FingerTableReportsIntoTheTrailStateOnlyWhileOn) {
    RouterHarness h;
    const auto place_move_lift = [&] {
        auto table = h.engine_.core->fingers()->try_borrow();
        const std::uint32_t slot = table->place(7, 10, 20);
        table->move_contact(7, fingers::PercentPoint{30, 40}, false, fingers::no_slot);
        table->lift(7, std::nullopt, false, fingers::no_slot);
        return slot;
    };
    set_trails(h.engine_, true);
    const std::uint32_t slot = place_move_lift();
    {
        const auto trails = h.engine_.trails->try_borrow();
        EXPECT_TRUE(trails->enabled);
        EXPECT_TRUE(trails->changed);
        const TrailSlot& seen = trails->slots.at(slot);
        EXPECT_EQ(seen.x, 30);
        EXPECT_EQ(seen.y, 40);
        EXPECT_FALSE(seen.down);
        EXPECT_TRUE(seen.seen);
    }
    set_trails(h.engine_, false);
    place_move_lift();
    const auto trails = h.engine_.trails->try_borrow();
    EXPECT_FALSE(trails->enabled);
    EXPECT_FALSE(trails->changed);
    EXPECT_FALSE(trails->slots.at(slot).seen);
}

TEST(WebViewEngineTest, HooksEmitToTheMappingWindow) {
    auto app = std::make_shared<RecordingApp>();
    context::testing::EngineClock clock;
    const Engine engine = new_engine(app, nullptr, {clock.rt, clock.table_options(), &clock.monotonic});
    engine.core->hooks()->aiming_state_changed.call(true);
    const std::vector<testing::Emitted> emitted = app->take_emitted();
    ASSERT_EQ(emitted.size(), 2U);
    EXPECT_EQ(emitted[0].event, "vokta://engine-recoil");
    EXPECT_TRUE(emitted[0].payload.is_null());
    EXPECT_EQ(emitted[1].event, "vokta://engine-aiming");
    EXPECT_EQ(emitted[1].payload, true);
    EXPECT_EQ(emitted[1].window, "mapping");
}

TEST(IoTraceSyncTest, SwitchingOnRecordsTheLoadedPayloadOnce) {
    RouterHarness h;
    h.load({"pad"});
    sync_io_trace(h.engine_, false);
    h.trace().clear();
    sync_io_trace(h.engine_, true);
    sync_io_trace(h.engine_, true);
    const auto metas = h.trace().find("meta", "");
    ASSERT_EQ(metas.size(), 1U);
    EXPECT_EQ(metas[0]["config"]["channels"], Value::array({"pad"}));
    EXPECT_EQ(h.trace().switches, (std::vector<bool>{true, false, true}));
}

TEST(PointerCallbackTable, MirrorSendsOnlyWhenItFollows) {
    struct Case {
        const char* label;
        bool enabled, pressed, home_mode;
        std::optional<PercentPoint> home;
        bool home_request;
        std::size_t sent;
    };
    const Case cases[] = {
        {"follows", true, false, false, std::nullopt, false, 1},
        {"pressed", true, true, false, std::nullopt, false, 0},
        {"off", false, false, false, std::nullopt, false, 0},
        {"home without a point", true, false, true, std::nullopt, true, 0},
        {"home", true, false, true, mirror_home_point, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RouterHarness h;
        {
            auto mirror = h.engine_.pointer_ruzadi->try_borrow();
            mirror->enabled = c.enabled;
            mirror->pressed = c.pressed;
            mirror->home_mode = c.home_mode;
            mirror->home = c.home;
        }
        h.engine_.core->hooks()->ruzadi_pointer.call(c.home_request, 40, 60);
        EXPECT_EQ(h.app_->sender->sent.size(), c.sent);
    }
}

}  // namespace
}  // namespace vokta::runtime_engine::router
