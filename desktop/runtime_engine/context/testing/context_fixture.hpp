#pragma once
// The pieces a mapper or engine test drives: one fake clock behind both the timer runtime and
// the finger table, a fixed random seed, and the recording sink whose reports are compared
// byte for byte.
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "desktop/runtime_engine/context/mapper_context.hpp"
#include "desktop/runtime_engine/fingers/testing/recording_touch_sink.hpp"
#include "testing/fake_clock.hpp"

namespace vokta::runtime_engine::context::testing {

using fingers::testing::Bytes;

// An 11-byte single-contact report.
inline Bytes touch(bool tip, std::uint8_t id, std::uint32_t x, std::uint32_t y, std::uint8_t count) {
    Bytes out{static_cast<std::uint8_t>(tip ? 1 : 0), id};
    for (const std::uint32_t v : {x, y}) {
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
        }
    }
    out.push_back(count);
    return out;
}

class EngineClock {
public:
    EngineClock() = default;
    EngineClock(const EngineClock&) = delete;
    EngineClock& operator=(const EngineClock&) = delete;

    [[nodiscard]] double ms() const {
        return std::chrono::duration<double, std::milli>(monotonic.now() - origin).count();
    }
    // Moves the clock to `at_ms` and runs the timers that fell due.
    void run_to(double at_ms) {
        monotonic.set(origin + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::duration<double, std::milli>(at_ms)));
        rt->run_due();
    }

    std::chrono::steady_clock::time_point origin{std::chrono::hours(1)};
    vokta::testing::FakeMonotonicClock monotonic{origin};
    std::shared_ptr<rt::Rt> rt = rt::Rt::create([this] { return ms(); }, 1);
    std::shared_ptr<fingers::testing::RecordingTouchSink> sink =
        std::make_shared<fingers::testing::RecordingTouchSink>();

    [[nodiscard]] fingers::FingerTableOptions table_options() const {
        return {.three_touch_compat = true, .aiming_high_slots = false, .clock = &monotonic};
    }
};

inline MapperContext make_context(EngineClock& clock, double width = 1080, double height = 1920) {
    MapperContext context;
    context.rt = clock.rt;
    context.fingers = std::make_shared<fingers::FingerCell>(clock.sink, clock.table_options());
    context.random_offset = std::make_shared<RandomOffsetCell>();
    context.pointer = std::make_shared<PointerPositionCell>(PixelPoint{50, 50});
    context.hooks = std::make_shared<EngineHooks>();
    context.width = width;
    context.height = height;
    context.short_side = width < height ? width : height;
    return context;
}

}  // namespace vokta::runtime_engine::context::testing
