#include "desktop/runtime_engine/engine_bridge/native_target.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "desktop/runtime_engine/engine_bridge/engine_input_queue.hpp"

namespace vokta::runtime_engine::engine_bridge {
namespace {

class NativeTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        target.set_worker_wake([this] { ++worker_wakes; });
    }

    static std::shared_ptr<EngineInputQueue> new_queue() {
        return std::make_shared<EngineInputQueue>(precise_wait::Waker());
    }

    NativeTargetState state() {
        return target.with_state([](const NativeTargetState& s) { return s; });
    }

    NativeTarget target;
    int worker_wakes = 0;
};

TEST_F(NativeTargetTest, AttachReplacesTheQueueAndResetsTheCaptureSpec) {
    const auto first = new_queue();
    const auto second = new_queue();
    target.attach(1, first);
    target.with_state([](NativeTargetState& s) {
        s.capture_spec = NativeCaptureSpec{};
        s.capture_spec_changed = false;
    });
    target.attach(2, second);
    const NativeTargetState now = state();
    EXPECT_EQ(now.owner, 2U);
    EXPECT_EQ(now.queue, second);
    EXPECT_EQ(now.capture_spec, std::nullopt);
    EXPECT_TRUE(now.capture_spec_changed);
    EXPECT_EQ(first.use_count(), 1) << "the replaced queue is released";
    EXPECT_EQ(worker_wakes, 2);
}

TEST_F(NativeTargetTest, DetachWithAStaleOwnerLeavesTheNewerEngineAttached) {
    const auto older = new_queue();
    const auto newer = new_queue();
    target.attach(1, older);
    target.attach(2, newer);
    target.detach(1);
    EXPECT_EQ(state().queue, newer);
    EXPECT_EQ(worker_wakes, 2);

    target.with_state([](NativeTargetState& s) { s.capture_spec = NativeCaptureSpec{}; });
    target.detach(2);
    EXPECT_EQ(state().queue, nullptr);
    EXPECT_EQ(state().capture_spec, std::nullopt);
    EXPECT_EQ(newer.use_count(), 1);
    EXPECT_EQ(worker_wakes, 3);
}

TEST(NativeTargetProcess, FreeFunctionsWorkOnTheOneTarget) {
    const auto queue = std::make_shared<EngineInputQueue>(precise_wait::Waker());
    attach_native_target(41, queue);
    EXPECT_EQ(native_target().with_state([](const NativeTargetState& s) { return s.queue; }), queue);
    detach_native_target(41);
    EXPECT_EQ(native_target().with_state([](const NativeTargetState& s) { return s.queue; }), nullptr);
}

}  // namespace
}  // namespace vokta::runtime_engine::engine_bridge
