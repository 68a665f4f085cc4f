#pragma once
// One straight swipe of a single contact per key press, from a fixed point or the pointer to a
// fixed point, the pointer or the pointer plus an offset, walked one path point per timer pass:
// at once on press, on press and held at the end until release, or held at the start and swiped
// on release.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "desktop/runtime_engine/context/mapper_context.hpp"
#include "desktop/runtime_engine/profile/basic_mappings.hpp"

namespace vokta::runtime_engine::mappers {

inline constexpr double swipe_step_ms = 8.0;
// Longer swipes space their points further apart instead of growing the list.
inline constexpr std::size_t max_swipe_points = 10'000;

struct PathPoint {
    double x = 0;
    double y = 0;
    double delay = swipe_step_ms;  // ms until the next point
    friend bool operator==(const PathPoint&, const PathPoint&) = default;
};

// One point per started 8 ms of `duration` (at least one, at most max_swipe_points), the first
// `from` rounded half up, the last exactly `to`; each waits at least 8 ms and together they last
// about `duration`.
std::vector<PathPoint> build_swipe_path(context::PixelPoint from, context::PixelPoint to, double duration);

class SimpleSwipeMapper;
using SimpleSwipeCell = fingers::BorrowCell<SimpleSwipeMapper>;

class SimpleSwipeMapper {
public:
    static std::shared_ptr<SimpleSwipeCell> create(const profile::SimpleSwipeMapping& mapping,
                                                   context::MapperContext context, std::uint64_t owner);
    SimpleSwipeMapper(const profile::SimpleSwipeMapping& mapping, context::MapperContext context, std::uint64_t owner);

    void on_key_down(const rt::KeyEvent& event);
    void on_key_up(const rt::KeyEvent& event);
    void reset();
    void shutdown();

    [[nodiscard]] bool active() const { return active_; }
    [[nodiscard]] const std::vector<PathPoint>& path() const { return path_; }

private:
    static void on_start(const std::weak_ptr<SimpleSwipeCell>& weak);
    static void on_step(const std::weak_ptr<SimpleSwipeCell>& weak, std::size_t index);
    void step(std::size_t index);
    void schedule_start();
    void clear_step_timer();

    profile::SwipeDirection direction_;
    profile::SwipeMode mode_;
    double duration_;
    context::PixelPoint start_;
    context::PixelPoint end_;
    context::PixelPoint offset_;
    std::vector<PathPoint> path_;
    context::MapperContext context_;
    std::uint64_t owner_;
    std::weak_ptr<SimpleSwipeCell> self_;
    std::optional<rt::TimerId> step_timer_;
    bool active_ = false;
    bool shut_down_ = false;
};

}  // namespace vokta::runtime_engine::mappers
