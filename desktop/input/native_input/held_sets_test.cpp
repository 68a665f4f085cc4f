#include "desktop/input/native_input/held_sets.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vokta::native_input {
namespace {

struct Step {
    platform::InputDevice device;
    std::uint16_t code;
    bool down;
    Transition expected;
};

struct SequenceCase {
    const char* label;
    std::vector<std::uint16_t> held_at_start;
    std::vector<Step> steps;
};

TEST(HeldSets, TransitionSequences) {
    const std::vector<SequenceCase> cases = {
        {"press, repeat, release",
         {},
         {{1, 30, true, Transition::press}, {1, 30, true, Transition::repeat}, {1, 30, false, Transition::release}}},
        {"two devices share one key",
         {},
         {{1, 30, true, Transition::press},
          {2, 30, true, Transition::repeat},
          {1, 30, false, Transition::repeat},
          {2, 30, false, Transition::release}}},
        {"release never pressed", {}, {{1, 30, false, Transition::unmatched}}},
        {"release from the other device",
         {},
         {{1, 30, true, Transition::press},
          {2, 30, false, Transition::unmatched},
          {1, 30, false, Transition::release}}},
        {"held at start",
         {30},
         {{1, 30, true, Transition::suppressed},
          {1, 30, false, Transition::suppressed},
          {1, 30, true, Transition::press},
          {1, 30, false, Transition::release}}},
    };
    for (const auto& c : cases) {
        KeySets sets;
        sets.restart(c.held_at_start);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const auto& s = c.steps[i];
            EXPECT_EQ(sets.transition(s.device, s.code, s.down), s.expected) << c.label << " step " << i;
        }
    }
}

TEST(HeldSets, HeldByListsOneDevice) {
    KeySets sets;
    sets.transition(1, 17, true);
    sets.transition(1, 42, true);
    sets.transition(2, 30, true);
    EXPECT_EQ(sets.held_by(1), (std::vector<std::uint16_t>{17, 42}));
    EXPECT_EQ(sets.held_by(2), (std::vector<std::uint16_t>{30}));
    sets.clear();
    EXPECT_TRUE(sets.empty());
}

}  // namespace
}  // namespace vokta::native_input
