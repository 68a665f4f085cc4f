#include "platform/clock.hpp"

namespace vokta::platform {
namespace {

class SteadyClock final : public MonotonicClock {
public:
    [[nodiscard]] std::chrono::steady_clock::time_point now() const override {
        return std::chrono::steady_clock::now();
    }
};

class SystemClock final : public WallClock {
public:
    [[nodiscard]] std::chrono::system_clock::time_point now() const override {
        return std::chrono::system_clock::now();
    }
};

}  // namespace

const MonotonicClock& system_monotonic_clock() {
    static const SteadyClock instance;
    return instance;
}

const WallClock& system_wall_clock() {
    static const SystemClock instance;
    return instance;
}

}  // namespace vokta::platform
