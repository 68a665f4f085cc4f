#include "desktop/runtime_engine/engine_bridge/engine_input_queue.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/native_wait.hpp"
#include "platform/wake_event.hpp"

namespace vokta::runtime_engine::engine_bridge {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();
const Instant t0{std::chrono::hours(1)};

NativeRecord motion(std::int64_t dx, std::int64_t dy, std::uint64_t revision = 1, Instant first = t0,
                    std::optional<PointerSample> sample = std::nullopt) {
    return NativeMotionRecord{
        .sample = sample, .first = first, .last = first, .dx = dx, .dy = dy, .revision = revision};
}

NativeRecord key(std::uint16_t code, bool down = true) {
    return NativeInputRecord{.sample = std::nullopt, .at = t0, .input = KeyInput{down, code}};
}

NativeRecord button(std::uint8_t which) {
    return NativeInputRecord{.sample = std::nullopt, .at = t0, .input = ButtonInput{which, true}};
}

NativeRecord wheel(std::int16_t delta) {
    return NativeInputRecord{.sample = std::nullopt, .at = t0, .input = WheelInput{delta}};
}

EngineInputEvent trails() { return events::SetTrails{true}; }

class QueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto created = platform::create_wake_event();
        ASSERT_TRUE(created);
        event = std::move(*created);
        queue = std::make_unique<EngineInputQueue>(precise_wait::Waker(event));
    }

    // Whether the wake event was signalled since the last look (the look consumes the signal).
    bool signalled() {
        const auto woken = platform::wait_for_event(*event, 0);
        return woken && *woken == platform::NativeWaitResult::Event;
    }

    BatchOutcome push(std::vector<NativeRecord> batch) { return queue->push_batch(batch); }

    std::vector<EngineInputRecord> drain_all() {
        std::vector<EngineInputRecord> all;
        std::vector<EngineInputRecord> pass;
        do {
            queue->drain(pass);
            for (auto& record : pass) {
                all.push_back(std::move(record));
            }
        } while (!pass.empty());
        return all;
    }

    // Fills the ring with `count` key records, one batch each.
    void fill_keys(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_EQ(push({key(static_cast<std::uint16_t>(i))}), BatchOutcome::accepted);
        }
    }

    std::shared_ptr<platform::WakeEvent> event;
    std::unique_ptr<EngineInputQueue> queue;
};

TEST_F(QueueTest, NumbersRecordsFromOneAndBarriersAtTheNextNumber) {
    EXPECT_EQ(queue->push_input(trails(), 0), 1U);
    EXPECT_EQ(push({key(30), motion(1, 1)}), BatchOutcome::accepted);
    const auto records = drain_all();
    ASSERT_EQ(records.size(), 3U);
    EXPECT_EQ(records[1].seq, 2U);
    EXPECT_EQ(records[2].seq, 3U);

    EngineInputQueue fresh{precise_wait::Waker()};
    fresh.post_control(ControlScope::all, ControlReason::focus_lost);
    EXPECT_EQ(fresh.take_control(), (EngineControl{1, reason_bit(ControlReason::focus_lost), ControlScope::all}));
    EXPECT_EQ(fresh.take_control(), std::nullopt);
}

TEST_F(QueueTest, RefusesEventsPastTheRecordOrByteCap) {
    struct Case {
        std::string name;
        std::size_t queued_records;
        std::uint64_t queued_cost;  // carried by one of the queued records
        std::uint64_t cost;
        bool accepted;
    };
    const std::uint64_t cap = QueueLimits{}.bytes;
    const std::vector<Case> cases = {
        {"1024 records", 1024, 0, 0, false},
        {"1023 records, cost fits exactly", 1023, 100, cap - 100, true},
        {"1023 records, cost one byte over", 1023, 100, cap - 99, false},
        {"largest cost saturates instead of wrapping", 1, 1, u64_max, false},
        {"empty queue, cost over the cap", 0, 0, cap + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.queued_records > 0) {
            ASSERT_TRUE(queue->push_input(trails(), c.queued_cost));
            fill_keys(c.queued_records - 1);
        }
        const std::uint64_t seq_before = queue->next_seq();
        const auto pushed = queue->push_input(trails(), c.cost);
        EXPECT_EQ(pushed.has_value(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(queue->bytes_queued(), c.queued_cost + c.cost);
        } else {
            EXPECT_EQ(pushed.error(), PushRefusal::Full);
            EXPECT_EQ(queue->size(), c.queued_records);
            EXPECT_EQ(queue->next_seq(), seq_before);
            EXPECT_EQ(queue->bytes_queued(), c.queued_cost);
        }
    }
}

TEST_F(QueueTest, ClosedQueueRefusesEverythingAndWakesTheEngine) {
    queue->close();
    EXPECT_TRUE(signalled());
    EXPECT_EQ(queue->push_input(trails(), 0).error(), PushRefusal::Closed);
    EXPECT_EQ(push({key(30)}), BatchOutcome::closed);
    EXPECT_EQ(push({}), BatchOutcome::accepted);
    EXPECT_FALSE(queue->try_park(true));
}

TEST_F(QueueTest, MergesMotionOfOneRevisionAcrossBatchesUntilOtherInputComes) {
    struct Expected {
        RecordTag tag;
        std::int64_t dx;
        std::int64_t dy;
        std::uint32_t samples;
    };
    struct Case {
        std::string name;
        std::vector<std::vector<NativeRecord>> batches;
        std::vector<Expected> ring;
        std::uint64_t merges;
    };
    const PointerSample sample{12.5, 40.0, 1};
    const std::vector<Case> cases = {
        {"same revision, two batches", {{motion(3, -1)}, {motion(4, 5)}}, {{RecordTag::motion, 7, 4, 2}}, 1},
        {"different revisions stay apart",
         {{motion(3, -1, 1)}, {motion(4, 5, 2)}},
         {{RecordTag::motion, 3, -1, 1}, {RecordTag::motion, 4, 5, 1}},
         0},
        {"a key between clears the candidate",
         {{motion(1, 0), key(30), motion(2, 0)}},
         {{RecordTag::motion, 1, 0, 1}, {RecordTag::native_input, 0, 0, 0}, {RecordTag::motion, 2, 0, 1}},
         0},
        {"a key batch between",
         {{motion(1, 0)}, {key(30)}, {motion(2, 0)}},
         {{RecordTag::motion, 1, 0, 1}, {RecordTag::native_input, 0, 0, 0}, {RecordTag::motion, 2, 0, 1}},
         0},
        {"three packets in one batch", {{motion(1, 1), motion(1, 1), motion(1, 1)}}, {{RecordTag::motion, 3, 3, 3}}, 2},
        {"a later sample makes the merged record carry it",
         {{motion(1, 0)}, {motion(1, 0, 1, t0, sample)}},
         {{RecordTag::motion_with_sample, 2, 0, 2}},
         1},
        {"a later record without a sample keeps the earlier sample",
         {{motion(1, 0, 1, t0, sample)}, {motion(1, 0)}},
         {{RecordTag::motion_with_sample, 2, 0, 2}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        for (const auto& batch : c.batches) {
            ASSERT_EQ(push(batch), BatchOutcome::accepted);
        }
        EXPECT_EQ(queue->take_stats().merges, c.merges);
        const auto records = drain_all();
        ASSERT_EQ(records.size(), c.ring.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].tag(), c.ring[i].tag) << i;
            EXPECT_EQ(records[i].seq, i + 1) << i;
            if (const auto* merged = std::get_if<NativeMotionRecord>(&records[i].item)) {
                EXPECT_EQ(merged->dx, c.ring[i].dx) << i;
                EXPECT_EQ(merged->dy, c.ring[i].dy) << i;
                EXPECT_EQ(merged->samples, c.ring[i].samples) << i;
            }
        }
    }
}

TEST_F(QueueTest, MergedMotionKeepsTheFirstTimeAndTakesTheLastAndTheSample) {
    const PointerSample sample{12.5, 40.0, 1};
    ASSERT_EQ(push({motion(1, 0, 1, t0)}), BatchOutcome::accepted);
    ASSERT_EQ(push({motion(1, 0, 1, t0 + 3ms, sample)}), BatchOutcome::accepted);
    const auto records = drain_all();
    ASSERT_EQ(records.size(), 1U);
    const auto& merged = std::get<NativeMotionRecord>(records[0].item);
    EXPECT_EQ(merged.first, t0);
    EXPECT_EQ(merged.last, t0 + 3ms);
    EXPECT_EQ(merged.sample, sample);
}

TEST_F(QueueTest, BatchThatDoesNotFitIsDroppedWholeWithAnInputFault) {
    struct Case {
        std::string name;
        std::vector<NativeRecord> batch;
        BatchOutcome outcome;
    };
    const std::int64_t i64_max = std::numeric_limits<std::int64_t>::max();
    const std::vector<Case> cases = {
        {"new slots past 1024", {key(1), key(2), key(3), key(4)}, BatchOutcome::overflow},
        {"merging motion needs no slot", {motion(1, 1), motion(1, 1), motion(1, 1)}, BatchOutcome::accepted},
        {"motion sum past the i64 range", {motion(i64_max, 0)}, BatchOutcome::overflow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ASSERT_TRUE(queue->push_input(trails(), 0));
        fill_keys(1019);
        ASSERT_TRUE(queue->push_input(events::HidSessionChanged{}, 0));
        ASSERT_EQ(push({motion(5, 5), motion(1, 1)}), BatchOutcome::accepted);
        ASSERT_EQ(queue->size(), 1022U);
        (void)signalled();

        EXPECT_EQ(push(c.batch), c.outcome);
        if (c.outcome == BatchOutcome::accepted) {
            EXPECT_EQ(queue->take_control(), std::nullopt);
            continue;
        }
        EXPECT_TRUE(signalled());
        const auto control = queue->take_control();
        ASSERT_TRUE(control);
        EXPECT_EQ(control->scope, ControlScope::all);
        EXPECT_EQ(control->reasons, reason_bit(ControlReason::input_fault));
        EXPECT_EQ(control->barrier, 1023U);
        const QueueStats stats = queue->take_stats();
        EXPECT_EQ(stats.faults, 1U);
        EXPECT_EQ(stats.cancelled, 1020U);
        const auto left = drain_all();
        ASSERT_EQ(left.size(), 2U);
        EXPECT_TRUE(left[0].is_event());
        EXPECT_TRUE(left[1].is_event());
    }
}

TEST_F(QueueTest, ControlsCancelByScopeAndNeverTouchEvents) {
    struct Case {
        std::string name;
        ControlScope scope;
        ControlReason reason;
        std::vector<RecordTag> kept;
    };
    const std::vector<Case> cases = {
        {"capture_off keeps keys",
         ControlScope::mouse,
         ControlReason::capture_off,
         {RecordTag::native_input, RecordTag::event}},
        {"focus_lost removes all native input", ControlScope::all, ControlReason::focus_lost, {RecordTag::event}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ASSERT_EQ(push({key(30), button(0), wheel(-120), motion(3, 3)}), BatchOutcome::accepted);
        ASSERT_TRUE(queue->push_input(trails(), 0));
        queue->post_control(c.scope, c.reason);
        EXPECT_TRUE(signalled());
        const auto control = queue->take_control();
        ASSERT_TRUE(control);
        EXPECT_EQ(control->barrier, 6U);
        EXPECT_TRUE(control->has(c.reason));
        EXPECT_EQ(queue->take_stats().cancelled, 5 - c.kept.size());
        std::vector<RecordTag> kept;
        for (const auto& record : drain_all()) {
            kept.push_back(record.tag());
        }
        EXPECT_EQ(kept, c.kept);
    }
}

TEST_F(QueueTest, ControlsPostedBeforeTheEngineTakesOneMerge) {
    struct Case {
        ControlScope first_scope;
        ControlReason first_reason;
        ControlScope second_scope;
        ControlReason second_reason;
        ControlScope merged_scope;
    };
    const std::vector<Case> cases = {
        {ControlScope::mouse, ControlReason::capture_off, ControlScope::all, ControlReason::focus_lost,
         ControlScope::all},
        {ControlScope::all, ControlReason::focus_lost, ControlScope::mouse, ControlReason::capture_off,
         ControlScope::all},
        {ControlScope::mouse, ControlReason::capture_off, ControlScope::mouse, ControlReason::capture_off,
         ControlScope::mouse},
    };
    for (const Case& c : cases) {
        SetUp();
        queue->post_control(c.first_scope, c.first_reason);
        fill_keys(3);
        queue->post_control(c.second_scope, c.second_reason);
        const auto control = queue->take_control();
        ASSERT_TRUE(control);
        EXPECT_EQ(control->scope, c.merged_scope);
        EXPECT_EQ(control->reasons, reason_bit(c.first_reason) | reason_bit(c.second_reason));
        EXPECT_EQ(control->barrier, 4U);
        EXPECT_EQ(queue->take_control(), std::nullopt);
    }
}

TEST_F(QueueTest, ParkedEngineWakesOnlyForInputThatNeedsIt) {
    enum class Action { motion_batch, key_batch, push_event, control, close };
    struct Case {
        std::string name;
        bool motion_may_wait;
        Action action;
        bool woken;
    };
    const std::vector<Case> cases = {
        {"motion alone while the engine paces motion", true, Action::motion_batch, false},
        {"motion alone while motion must wake", false, Action::motion_batch, true},
        {"a key", true, Action::key_batch, true},
        {"an event", true, Action::push_event, true},
        {"a control", true, Action::control, true},
        {"close", true, Action::close, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ASSERT_TRUE(queue->try_park(c.motion_may_wait));
        switch (c.action) {
            case Action::motion_batch: ASSERT_EQ(push({motion(1, 1)}), BatchOutcome::accepted); break;
            case Action::key_batch: ASSERT_EQ(push({motion(1, 1), key(30)}), BatchOutcome::accepted); break;
            case Action::push_event: ASSERT_TRUE(queue->push_input(trails(), 0)); break;
            case Action::control: queue->post_control(ControlScope::mouse, ControlReason::capture_off); break;
            case Action::close: queue->close(); break;
        }
        EXPECT_EQ(signalled(), c.woken);
        EXPECT_EQ(queue->parked(), !c.woken);
    }
}

TEST_F(QueueTest, InputWhileTheEngineIsAwakeDoesNotSignalButControlsAlwaysDo) {
    ASSERT_TRUE(queue->push_input(trails(), 0));
    ASSERT_EQ(push({key(30)}), BatchOutcome::accepted);
    EXPECT_FALSE(signalled());
    queue->post_control(ControlScope::mouse, ControlReason::capture_off);
    EXPECT_TRUE(signalled());

    (void)queue->take_control();
    (void)drain_all();
    ASSERT_TRUE(queue->try_park(false));
    queue->unpark();
    ASSERT_EQ(push({key(31)}), BatchOutcome::accepted);
    EXPECT_FALSE(signalled());
}

TEST_F(QueueTest, EngineParksOnlyWhenNothingNeedsItNow) {
    struct Case {
        std::string name;
        std::vector<NativeRecord> queued;
        bool control_pending;
        bool motion_may_wait;
        bool parks;
    };
    const std::vector<Case> cases = {
        {"empty", {}, false, false, true},
        {"control pending", {}, true, true, false},
        {"only motion, engine paces it", {motion(1, 1)}, false, true, true},
        {"only motion, engine does not pace it", {motion(1, 1)}, false, false, false},
        {"motion and a key", {motion(1, 1), key(30)}, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ASSERT_EQ(push(c.queued), BatchOutcome::accepted);
        if (c.control_pending) {
            queue->post_control(ControlScope::mouse, ControlReason::capture_off);
        }
        EXPECT_EQ(queue->try_park(c.motion_may_wait), c.parks);
        EXPECT_EQ(queue->parked(), c.parks);
    }
}

TEST_F(QueueTest, DrainTakesAtMost64AndStatisticsResetToTheCurrentDepth) {
    ASSERT_TRUE(queue->push_input(trails(), 500));
    fill_keys(99);
    std::vector<EngineInputRecord> pass;
    queue->drain(pass);
    ASSERT_EQ(pass.size(), EngineInputQueue::drain_limit);
    EXPECT_EQ(pass.front().seq, 1U);
    EXPECT_EQ(pass.back().seq, 64U);
    EXPECT_EQ(queue->bytes_queued(), 0U);
    EXPECT_EQ(queue->take_stats(), (QueueStats{100, 0, 0, 0}));
    EXPECT_EQ(queue->take_stats().depth_peak, 36U);
    queue->drain(pass);
    EXPECT_EQ(pass.size(), 36U);
    EXPECT_EQ(pass.front().seq, 65U);
}

}  // namespace
}  // namespace vokta::runtime_engine::engine_bridge
