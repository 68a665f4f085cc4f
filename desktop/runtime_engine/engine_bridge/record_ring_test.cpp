#include "desktop/runtime_engine/engine_bridge/record_ring.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vokta::runtime_engine::engine_bridge {
namespace {

std::vector<int> contents(const RecordRing<int>& ring) {
    std::vector<int> out;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        out.push_back(ring[i]);
    }
    return out;
}

// Wrapped around its end, then grown, then filtered: order survives every step.
TEST(RecordRing, KeepsOrderAcrossWrapGrowthAndRemoval) {
    RecordRing<int> ring;
    for (int i = 0; i < 16; ++i) {
        ring.push_back(i);
    }
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(ring.pop_front(), i);
    }
    for (int i = 16; i < 26; ++i) {
        ring.push_back(i);
    }
    EXPECT_EQ(ring.capacity(), 16U);
    ring.push_back(26);
    EXPECT_EQ(ring.capacity(), 32U);
    EXPECT_EQ(ring.back(), 26);
    EXPECT_EQ(ring.remove_if([](int v) { return v % 2 == 1; }), 8U);
    EXPECT_EQ(contents(ring), (std::vector<int>{10, 12, 14, 16, 18, 20, 22, 24, 26}));
}

TEST(RecordRing, ReleasesWhatRemovedAndPoppedElementsOwned) {
    RecordRing<std::shared_ptr<std::string>> ring;
    const auto owned = std::make_shared<std::string>("payload");
    ring.push_back(owned);
    ring.push_back(owned);
    ring.push_back(nullptr);
    EXPECT_EQ(ring.remove_if([](const auto& p) { return p != nullptr; }), 2U);
    EXPECT_EQ(owned.use_count(), 1);
    ring.push_back(owned);
    (void)ring.pop_front();
    (void)ring.pop_front();
    EXPECT_TRUE(ring.empty());
    EXPECT_EQ(owned.use_count(), 1);
}

}  // namespace
}  // namespace vokta::runtime_engine::engine_bridge
