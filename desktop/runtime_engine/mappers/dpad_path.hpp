#pragma once
// Geometry of the direction pad: where its contact goes down, which target the held keys pick,
// the human-like approach path (accelerating steps, a random arc, pixel noise), the jitter path
// around the target and the plain step toward it. All in phone-screen pixels; random numbers are
// drawn from the timer runtime in a fixed order so a seeded run repeats exactly.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "desktop/runtime_engine/context/mapper_context.hpp"
#include "desktop/runtime_engine/profile/basic_mappings.hpp"

namespace vokta::runtime_engine::mappers {

using context::PixelPoint;

enum class DpadDirection : std::uint8_t { up, down, left, right };

// "U", "D", "L" or "R", as traces name the directions.
const char* direction_letter(DpadDirection direction);

// Contacts of the pad keep this far from every screen edge.
inline constexpr double dpad_edge_margin_px = 20.0;
// Planned paths never hold more points; longer walks take coarser steps instead.
inline constexpr std::size_t max_dpad_path_points = 10000;
// Configured walk steps below a pixel only add points that land on the same pixel.
inline constexpr double min_dpad_step_px = 1.0;

// Horizontal (+1 right, -1 left) and vertical (+1 up, -1 down) sense of the held keys.
struct DpadAxes {
    int a = 0;
    int b = 0;
    friend bool operator==(const DpadAxes&, const DpadAxes&) = default;
};

// Walks the held keys from the newest back; each key is compared only with the one kept just
// before it, so with three keys an older key can beat a newer opposite one.
DpadAxes dpad_axes(const std::vector<DpadDirection>& held_order);

// The tick period for `frequency` ticks per second, at least 1 ms; none when it is not finite
// (a frequency of 0), so such a pad never ticks on its own.
std::optional<double> dpad_tick_period(double frequency);

// Fractions of the way (each capped at 1) after each step of an approach walk of `dist` pixels;
// none for a distance that is not a positive number.
std::vector<double> approach_fractions(double dist, double min_step, double max_step, bool first_plan);

// Points of one jitter swing: the ticks in `period_ms` at `frequency`, capped; 0 when invalid.
std::size_t jitter_point_count(double period_ms, double frequency);

// The moving state of one pad, read and written by the planner.
struct DpadMotion {
    PixelPoint centre;
    PixelPoint rest_point;
    double radius_now = 0;
    std::vector<DpadDirection> held_order;  // each direction once, newest last
    std::optional<PixelPoint> origin;       // where the contact went down, offset at random
    PixelPoint position_now;
    PixelPoint target;
    std::vector<PixelPoint> path;
    std::size_t path_index = 0;
    bool path_active = false;
    bool jitter_active = false;
    bool first_plan = true;  // the next approach starts from the slowest step
    bool down = false;
    double press_time = 0;

    // No path and no swing under way.
    void drop_path() {
        path.clear();
        path_index = 0;
        path_active = false;
        jitter_active = false;
    }
};

// Built on demand over the mapping and the context of the pad it serves.
class DpadPlanner {
public:
    DpadPlanner(const profile::DpadMapping& config, const context::MapperContext& context)
        : config_(&config), context_(&context) {}

    // The pad's random offset of `p` (the rest point when absent); p itself while the global
    // random offset is off, with no number drawn.
    [[nodiscard]] PixelPoint dpad_offset(const DpadMotion& motion, std::optional<PixelPoint> p) const;
    // Chooses the target from the held keys and, with human-like movement, the approach path.
    void plan(DpadMotion& motion) const;
    // Replaces the path by one swing to a point beside the target; false (nothing changed)
    // without an origin or with the target on it.
    bool plan_jitter(DpadMotion& motion) const;
    // The tick's move when no path point is used.
    [[nodiscard]] PixelPoint direct_step(const DpadMotion& motion, double now) const;
    [[nodiscard]] PixelPoint edge_clamp(PixelPoint p) const;

private:
    // The global random offset amount (percent), none while it is off.
    [[nodiscard]] std::optional<double> offset_amount() const;
    void plan_approach(DpadMotion& motion) const;

    const profile::DpadMapping* config_;
    const context::MapperContext* context_;
};

}  // namespace vokta::runtime_engine::mappers
