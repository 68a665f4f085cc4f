#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/log/testing.hpp"
#include "desktop/runtime_engine/fingers/finger_table.hpp"
#include "desktop/runtime_engine/fingers/testing/recording_touch_sink.hpp"
#include "testing/fake_clock.hpp"

namespace vokta::runtime_engine::fingers {
namespace {

using testing::Bytes;
using testing::RecordingTouchSink;
using testing::SinkCallKind;

struct Contact {
    std::uint8_t slot;
    bool down;
    std::uint16_t x, y;
};

// A ten-contact frame: every contact up at (0, 0) except those listed.
Bytes frame(std::initializer_list<Contact> contacts) {
    Bytes out(50, 0);
    for (std::uint8_t slot = 0; slot < 10; ++slot) {
        out[slot * 5U] = static_cast<std::uint8_t>(slot << 4);
    }
    for (const Contact& c : contacts) {
        const std::size_t at = c.slot * 5U;
        out[at] = static_cast<std::uint8_t>((c.slot << 4) | (c.down ? 3 : 0));
        out[at + 1] = static_cast<std::uint8_t>(c.x & 0xFF);
        out[at + 2] = static_cast<std::uint8_t>(c.x >> 8);
        out[at + 3] = static_cast<std::uint8_t>(c.y & 0xFF);
        out[at + 4] = static_cast<std::uint8_t>(c.y >> 8);
    }
    return out;
}

constexpr std::uint16_t p10 = 3277;   // 10 %
constexpr std::uint16_t p20 = 6553;   // 20 %
constexpr std::uint16_t p30 = 9830;   // 30 %
constexpr std::uint16_t p50 = 16384;  // 50 %

class IosOutputTest : public ::testing::Test {
protected:
    IosOutputTest() {
        sink->set_session(7);
        table.set_ios_mode(true);
    }

    FingerTable make(bool compat) {
        return FingerTable(sink, {.three_touch_compat = compat, .aiming_high_slots = false, .clock = &clock});
    }

    // Three contacts down at 10, 20 and 30 percent on slots 0 to 2.
    void place_three(FingerTable& fingers) {
        ASSERT_EQ(fingers.place(1, 10, 10), 0U);
        ASSERT_EQ(fingers.place(2, 20, 20), 1U);
        ASSERT_EQ(fingers.place(3, 30, 30), 2U);
    }

    std::shared_ptr<RecordingTouchSink> sink = std::make_shared<RecordingTouchSink>();
    vokta::testing::FakeMonotonicClock clock{std::chrono::steady_clock::time_point(std::chrono::hours(1))};
    FingerTable table = make(true);
};

TEST_F(IosOutputTest, FirstPlacementBindsTheSessionWithAnAllUpFrame) {
    EXPECT_EQ(table.place(1, 50, 50), 0U);
    EXPECT_EQ(sink->ios_frames(), (std::vector<Bytes>{frame({}), frame({{0, true, p50, p50}})}));
    const std::vector<engine_bridge::IosSubmission> metas = sink->ios_metas();
    EXPECT_EQ(metas[0], (engine_bridge::IosSubmission{{}, 7, 0}));
    EXPECT_EQ(metas[1], (engine_bridge::IosSubmission{{}, 7, 0b1}));
    EXPECT_EQ(table.session_generation(), 7U);
    EXPECT_TRUE(sink->touch_reports().empty()) << "no single-contact reports in iOS mode";

    // A lift leaves the contact up where it was.
    ASSERT_TRUE(table.lift(1, std::nullopt, false, no_slot));
    EXPECT_EQ(sink->ios_frames().back(), frame({{0, false, p50, p50}}));
}

TEST_F(IosOutputTest, ThreeContactsAddTheAuxiliaryAndAFourthReleasesIt) {
    place_three(table);
    EXPECT_EQ(sink->ios_frames().back(),
              frame({{0, true, p10, p10}, {1, true, p20, p20}, {2, true, p30, p30}, {9, true, 8, 32751}}));
    EXPECT_EQ(sink->ios_metas().back(), (engine_bridge::IosSubmission{{9, std::nullopt, true}, 7, 0b111}));
    EXPECT_EQ(table.auxiliary(), 9U);

    ASSERT_EQ(table.place(4, 50, 50), 3U);
    EXPECT_EQ(sink->ios_frames().back(), frame({{0, true, p10, p10},
                                                {1, true, p20, p20},
                                                {2, true, p30, p30},
                                                {3, true, p50, p50},
                                                {9, false, 8, 32751}}));
    EXPECT_EQ(sink->ios_metas().back(), (engine_bridge::IosSubmission{{std::nullopt, 9, false}, 7, 0b1111}));
    EXPECT_EQ(table.ios_counters(), (IosCounters{.aux_down = 1, .aux_up = 1}));
}

TEST_F(IosOutputTest, CompatibilityOffNeverAddsTheAuxiliary) {
    FingerTable fingers = make(false);
    fingers.set_ios_mode(true);
    place_three(fingers);
    EXPECT_FALSE(fingers.auxiliary());
    EXPECT_EQ(sink->ios_frames().back(), frame({{0, true, p10, p10}, {1, true, p20, p20}, {2, true, p30, p30}}));
}

TEST_F(IosOutputTest, NoUnreservedSlotWarnsOnceForTheThreeContactState) {
    for (std::uint64_t owner = 1; owner <= 5; ++owner) {
        table.register_owner(owner, SlotPolicy::pinned);
        ASSERT_EQ(table.pin_pair(owner), 2U);
    }
    log::testing::CapturedLog captured;
    ASSERT_EQ(table.place(1, 10, 10), 0U);
    ASSERT_EQ(table.place(1, 20, 20), 1U);
    ASSERT_EQ(table.place(2, 30, 30), 2U);
    ASSERT_TRUE(table.move_contact(2, PercentPoint{40, 40}, false, no_slot));
    EXPECT_FALSE(table.auxiliary());
    EXPECT_EQ(captured.find_all("iOS auxiliary skipped: no unreserved slot").size(), 1U);
    EXPECT_EQ(table.ios_counters().no_slot, 1U);
}

TEST_F(IosOutputTest, IdenticalFramesAreSentOnceUnlessCoalesced) {
    ASSERT_EQ(table.place(1, 10, 10), 0U);
    const std::size_t after_place = sink->ios_frames().size();
    ASSERT_TRUE(table.move_contact(1, std::nullopt, false, no_slot));
    EXPECT_EQ(sink->ios_frames().size(), after_place) << "the accepted frame is not sent again";

    sink->script_coalesced();
    ASSERT_TRUE(table.move_contact(1, PercentPoint{20, 20}, false, no_slot));
    ASSERT_TRUE(table.move_contact(1, std::nullopt, false, no_slot));
    EXPECT_EQ(sink->ios_frames().size(), after_place + 2) << "a coalesced frame goes again";
}

TEST_F(IosOutputTest, GenerationChangeLatchesTheFaultUntilTheNextLoad) {
    ASSERT_EQ(table.place(1, 10, 10), 0U);
    ASSERT_EQ(table.place(2, 20, 20), 1U);
    sink->clear_calls();
    sink->set_session(8);
    log::testing::CapturedLog captured;

    EXPECT_EQ(table.place(3, 30, 30), no_slot);
    EXPECT_EQ(sink->ios_frames(), std::vector<Bytes>{frame({{0, false, p10, p10}, {1, false, p20, p20}})})
        << "one clean-up frame";
    EXPECT_EQ(sink->ios_failures(), std::vector<std::optional<std::uint64_t>>{7});
    EXPECT_TRUE(table.fault_latched());
    EXPECT_EQ(table.down_count(), 0U);
    const auto failed = captured.find("iOS submission failed; input blocked until reload");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->level, log::Level::Error);
    EXPECT_EQ(failed->field("error"), "iOS session changed; reload required");
    ASSERT_EQ(sink->summaries().size(), 1U);
    EXPECT_EQ(sink->summaries()[0]["submitFailures"], 1);

    sink->clear_calls();
    EXPECT_EQ(table.place(3, 30, 30), no_slot);
    EXPECT_TRUE(sink->calls().empty()) << "faulted: nothing is asked or sent";

    table.set_ios_mode(true);
    EXPECT_EQ(table.place(3, 30, 30), 0U);
    EXPECT_EQ(table.session_generation(), 8U);
}

TEST_F(IosOutputTest, SubmitAndProbeErrorsFaultTheTable) {
    struct Case {
        const char* name;
        bool probe_fails;
        bool cleanup_fails;
    };
    for (const Case& c : std::vector<Case>{{"submit error", false, false},
                                           {"submit and clean-up errors", false, true},
                                           {"probe error", true, false}}) {
        auto local = std::make_shared<RecordingTouchSink>();
        FingerTable fingers(local, {.three_touch_compat = true, .aiming_high_slots = false, .clock = &clock});
        fingers.set_ios_mode(true);
        if (c.probe_fails) {
            local->set_probe_error("session_not_running");
        } else {
            local->set_session(3);
            local->script_submit(std::unexpected(std::string("bridge_write_failed")));
            if (c.cleanup_fails) {
                local->script_submit(std::unexpected(std::string("bridge_write_failed")));
            }
        }
        EXPECT_EQ(fingers.place(1, 10, 10), no_slot) << c.name;
        EXPECT_TRUE(fingers.fault_latched()) << c.name;
        EXPECT_EQ(fingers.pending_cleanup(), c.cleanup_fails) << c.name;
        const json::Value summary = fingers.output_summary();
        EXPECT_EQ(summary["pendingCleanup"], c.cleanup_fails) << c.name;
        EXPECT_EQ(summary["cleanupFailures"], c.cleanup_fails ? 1 : 0) << c.name;
        EXPECT_EQ(summary["submitFailures"], 1) << c.name;
        EXPECT_EQ(local->ios_failures().size(), 1U) << c.name;

        // The next load rebinds; its all-up frame settles a clean-up left pending.
        local->set_session(4);
        fingers.set_ios_mode(true);
        EXPECT_EQ(fingers.place(1, 10, 10), 0U) << c.name;
        EXPECT_FALSE(fingers.pending_cleanup()) << c.name;
    }
}

TEST_F(IosOutputTest, ResetOfFourContactsSendsExactlyOneFrame) {
    for (std::uint32_t i = 0; i < 4; ++i) {
        ASSERT_EQ(table.place(10 + i, 10, 10), i);
    }
    sink->clear_calls();
    table.release_all();
    EXPECT_EQ(sink->ios_frames(), std::vector<Bytes>{frame({{0, false, p10, p10},
                                                            {1, false, p10, p10},
                                                            {2, false, p10, p10},
                                                            {3, false, p10, p10},
                                                            {9, false, 8, 32751}})});
    EXPECT_EQ(sink->ios_metas()[0].down_mask, 0);
    EXPECT_EQ(sink->summaries().size(), 1U);
    EXPECT_EQ(table.down_count(), 0U);
}

TEST_F(IosOutputTest, ReleaseAllWithTheAuxiliaryDownLiftsIt) {
    place_three(table);
    sink->clear_calls();
    table.release_all();
    ASSERT_EQ(sink->ios_metas().size(), 1U);
    EXPECT_EQ(sink->ios_metas()[0].contacts.aux_released_slot, 9U);
    EXPECT_FALSE(table.auxiliary());
}

TEST_F(IosOutputTest, CountersSurviveAReloadOntoTheSameSession) {
    place_three(table);
    table.set_ios_mode(true);
    EXPECT_EQ(table.ios_counters(), (IosCounters{.aux_down = 1, .aux_up = 1}));
    ASSERT_EQ(table.place(1, 10, 10), 0U);
    EXPECT_EQ(table.ios_counters(), (IosCounters{.aux_down = 1, .aux_up = 1}));
    EXPECT_EQ(table.output_summary()["sessionGeneration"], 7);

    table.set_ios_mode(true);
    sink->set_session(9);
    ASSERT_EQ(table.place(1, 10, 10), 0U);
    EXPECT_EQ(table.ios_counters(), IosCounters{}) << "a new session starts afresh";
}

TEST_F(IosOutputTest, PlacementEvictsTheAuxiliaryWhenNoOtherSlotIsLeft) {
    place_three(table);
    // Every other up slot reserved: 3 to 8 pinned, 9 holds the auxiliary.
    for (std::uint64_t owner = 30; owner < 33; ++owner) {
        table.register_owner(owner, SlotPolicy::pinned);
        ASSERT_EQ(table.pin_pair(owner), 2U);
    }
    ASSERT_EQ(table.auxiliary(), 9U);
    for (std::uint32_t slot = 3; slot < 9; ++slot) {
        ASSERT_EQ(table.reservation(slot).state, ReservationState::held) << slot;
    }

    sink->clear_calls();
    EXPECT_EQ(table.place(4, 50, 50), 9U);
    const std::vector<engine_bridge::IosSubmission> metas = sink->ios_metas();
    ASSERT_EQ(metas.size(), 2U);
    EXPECT_EQ(metas[0], (engine_bridge::IosSubmission{{std::nullopt, 9, false}, 7, 0b111}));
    EXPECT_EQ(sink->ios_frames()[0],
              frame({{0, true, p10, p10}, {1, true, p20, p20}, {2, true, p30, p30}, {9, false, 8, 32751}}));
    EXPECT_EQ(sink->ios_frames()[1],
              frame({{0, true, p10, p10}, {1, true, p20, p20}, {2, true, p30, p30}, {9, true, p50, p50}}));
    EXPECT_EQ(metas[1].down_mask, 0b1000000111);
}

TEST_F(IosOutputTest, SummaryNamesEveryMember) {
    const json::Value summary = table.output_summary();
    EXPECT_EQ(summary.dump(), R"({"sessionGeneration":null,"auxDownCount":0,"auxUpCount":0,"noSlotCount":0,)"
                              R"("submitFailures":0,"cleanupFailures":0,"pendingCleanup":false,)"
                              R"("compatEnabled":true,"stage":"submit_attempt"})");
}

}  // namespace
}  // namespace vokta::runtime_engine::fingers
