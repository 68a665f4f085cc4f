#pragma once
// Touch reports read back as whole device pixels with the engine time they were sent, so mapper
// tests state a timeline instead of report bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

#include "desktop/runtime_engine/context/testing/context_fixture.hpp"

namespace vokta::runtime_engine::mappers::testing {

struct Touch {
    double at = 0;
    bool tip = false;
    long x = 0;
    long y = 0;
    friend bool operator==(const Touch&, const Touch&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Touch& t) {
    return out << "{" << t.at << (t.tip ? " down " : " up ") << t.x << "," << t.y << "}";
}

inline long read_pixel(const context::testing::Bytes& report, std::size_t offset, double side) {
    std::uint32_t hid = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        hid |= static_cast<std::uint32_t>(report[offset + i]) << (8 * i);
    }
    return std::lround(hid * side / 32767.0);
}

class TouchTimeline {
public:
    TouchTimeline(context::testing::EngineClock& clock, const context::MapperContext& context)
        : clock_(clock), context_(context) {}

    // Stamps the reports sent since the last call with the clock's time.
    void collect() {
        const std::vector<context::testing::Bytes> reports = clock_.sink->touch_reports();
        for (std::size_t i = seen_; i < reports.size(); ++i) {
            touches.push_back({clock_.ms(), reports[i][0] == 1, read_pixel(reports[i], 2, context_.width),
                               read_pixel(reports[i], 6, context_.height)});
        }
        seen_ = reports.size();
    }
    [[nodiscard]] std::vector<double> down_times() const {
        std::vector<double> out;
        for (const Touch& t : touches) {
            if (t.tip) {
                out.push_back(t.at);
            }
        }
        return out;
    }
    [[nodiscard]] std::vector<long> xs() const {
        std::vector<long> out;
        for (const Touch& t : touches) {
            out.push_back(t.x);
        }
        return out;
    }

    std::vector<Touch> touches;

private:
    context::testing::EngineClock& clock_;
    const context::MapperContext& context_;
    std::size_t seen_ = 0;
};

}  // namespace vokta::runtime_engine::mappers::testing
