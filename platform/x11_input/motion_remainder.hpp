#pragma once
// Raw motion in whole counts, as a mouse that reports integer counts would deliver it. The X
// server reports raw motion in fractions (touchpads, high-resolution mice); each axis keeps the
// part that has not yet made a whole count, so slow motion adds up instead of rounding away.
#include <cstdint>

namespace vokta::platform::x11_input {

class MotionRemainder {
public:
    // The whole counts that `value` completes together with what was carried, rounded toward
    // zero so that motion either way is treated alike; the rest stays carried. A value that is
    // not finite moves nothing; counts beyond the packet's range saturate.
    std::int32_t add(double value);
    void clear() { carried_ = 0.0; }
    [[nodiscard]] double carried() const { return carried_; }

private:
    double carried_ = 0.0;
};

}  // namespace vokta::platform::x11_input
