#include "desktop/runtime_engine/mappers/dpad_path.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace vokta::runtime_engine::mappers {

namespace {

constexpr double pi = 3.141592653589793;

double sign(double v) {
    if (v > 0) {
        return 1;
    }
    return v < 0 ? -1 : 0;
}

// A configured walk step; values not above 0 and non-finite ones take the default.
double walk_step(double configured, double fallback) {
    if (!std::isfinite(configured) || !(configured > 0)) {
        return fallback;
    }
    return std::max(configured, min_dpad_step_px);
}

double clamp_axis(double v, double side) {
    const double low = std::isnan(v) ? dpad_edge_margin_px : std::max(v, dpad_edge_margin_px);
    return std::trunc(std::min(side - dpad_edge_margin_px, low));
}

// The arc's sideways displacement at fraction f: kinds 0 and 1 bow to one side, 2 and 3 make
// an S-curve.
double arc_offset(int kind, double amplitude, double f) {
    switch (kind) {
        case 0: return amplitude * std::sin(pi * f);
        case 1: return -amplitude * std::sin(pi * f);
        case 2: return f < 0.5 ? amplitude * std::sin(2 * pi * f) : -amplitude * std::sin(2 * pi * (f - 0.5));
        default: return f < 0.5 ? -amplitude * std::sin(2 * pi * f) : amplitude * std::sin(2 * pi * (f - 0.5));
    }
}

// floor(n * r) for a draw r in [0, 1), as a small whole number.
int draw_below(const context::MapperContext& context, int n) {
    return std::clamp(static_cast<int>(std::floor(n * context.rt->random())), 0, n - 1);
}

}  // namespace

const char* direction_letter(DpadDirection direction) {
    switch (direction) {
        case DpadDirection::up: return "U";
        case DpadDirection::down: return "D";
        case DpadDirection::left: return "L";
        case DpadDirection::right: return "R";
    }
    return "";
}

DpadAxes dpad_axes(const std::vector<DpadDirection>& held_order) {
    DpadAxes axes;
    std::optional<DpadDirection> kept;
    for (auto it = held_order.rbegin(); it != held_order.rend(); ++it) {
        const DpadDirection code = *it;
        const auto opposite = [&](DpadDirection other) { return kept && *kept == other; };
        switch (code) {
            case DpadDirection::up:
                if (opposite(DpadDirection::down)) {
                    continue;
                }
                axes.b = 1;
                break;
            case DpadDirection::down:
                if (opposite(DpadDirection::up)) {
                    continue;
                }
                axes.b = -1;
                break;
            case DpadDirection::left:
                if (opposite(DpadDirection::right)) {
                    continue;
                }
                axes.a = -1;
                break;
            case DpadDirection::right:
                if (opposite(DpadDirection::left)) {
                    continue;
                }
                axes.a = 1;
                break;
        }
        kept = code;
    }
    return axes;
}

std::optional<double> dpad_tick_period(double frequency) {
    const double period = std::trunc(1000.0 / frequency);
    if (!std::isfinite(period)) {
        return std::nullopt;
    }
    return std::max(period, 1.0);
}

std::vector<double> approach_fractions(double dist, double min_step, double max_step, bool first_plan) {
    if (!(dist > 0) || !std::isfinite(dist)) {
        return {};
    }
    double lo = walk_step(min_step, 10);
    const double hi = walk_step(max_step, 40);
    if (!first_plan) {
        lo = (lo + hi) * 0.5;
    }
    const double q = (hi - lo) * 0.25;
    const std::array<double, 5> ramp = {lo, lo + q, lo + 2 * q, lo + 3 * q, lo + 4 * q};
    double ramp_sum = 0;
    for (const double step : ramp) {
        ramp_sum += step;
    }
    std::vector<double> steps;
    if (ramp_sum > dist) {
        for (const double step : ramp) {
            steps.push_back(step * dist / ramp_sum);
        }
    } else {
        steps.assign(ramp.begin(), ramp.end());
        const double rest = dist - ramp_sum;
        // Room for the cruise steps beside the ramp and the remainder.
        constexpr auto room = static_cast<double>(max_dpad_path_points - ramp.size() - 1);
        double cruise = hi;
        double n = std::trunc(rest / hi);
        if (!(n <= room)) {
            cruise = rest / room;
            n = room;
        }
        steps.insert(steps.end(), static_cast<std::size_t>(n), cruise);
        const double remainder = rest - n * cruise;
        if (remainder > 0) {
            steps.push_back(remainder);
        }
    }
    std::vector<double> fractions;
    fractions.reserve(steps.size());
    double walked = 0;
    for (const double step : steps) {
        walked += step;
        fractions.push_back(std::min(walked / dist, 1.0));
    }
    return fractions;
}

std::size_t jitter_point_count(double period_ms, double frequency) {
    const double count = std::trunc(period_ms / (1000.0 / frequency));
    if (!(count >= 1)) {
        return 0;
    }
    return count >= static_cast<double>(max_dpad_path_points) ? max_dpad_path_points : static_cast<std::size_t>(count);
}

std::optional<double> DpadPlanner::offset_amount() const {
    context::RandomOffsetState offset;
    if (context::RandomOffsetCell::Borrow cell = context_->random_offset->try_borrow()) {
        offset = *cell;
    }
    if (!offset.enabled) {
        return std::nullopt;
    }
    return offset.amount;
}

PixelPoint DpadPlanner::edge_clamp(PixelPoint p) const {
    return PixelPoint{clamp_axis(p.x, context_->width), clamp_axis(p.y, context_->height)};
}

PixelPoint DpadPlanner::dpad_offset(const DpadMotion& motion, std::optional<PixelPoint> p) const {
    const PixelPoint q = p.value_or(motion.rest_point);
    const std::optional<double> amount = offset_amount();
    if (!amount) {
        return q;
    }
    const double dx = q.x - motion.rest_point.x;
    const double dy = q.y - motion.rest_point.y;
    const double base = config_->enable_human_like_movement && config_->random_offset > 0 ? config_->random_offset
                                                                                          : *amount;
    const double h = dx == 0 || dy == 0 ? base * 0.5 : base;
    const double r1 = context_->rt->random();
    const double r2 = context_->rt->random();
    return PixelPoint{q.x + std::trunc((2 * r1 - 1) * h * context_->width / 100),
                      q.y + std::trunc((2 * r2 - 1) * h * context_->height / 100)};
}

void DpadPlanner::plan(DpadMotion& motion) const {
    if (motion.down && !motion.origin) {
        motion.origin = dpad_offset(motion, motion.rest_point);
    }
    const DpadAxes axes = dpad_axes(motion.held_order);
    const double r = motion.radius_now;
    double ox = r;
    double oy = r;
    if (std::abs(axes.a) + std::abs(axes.b) == 2) {
        const double theta = config_->angle * pi / 180;
        ox = std::trunc(std::cos(theta) * r);
        oy = std::trunc(std::sin(theta) * r);
    }
    const PixelPoint c0 = motion.down && motion.origin ? *motion.origin : motion.rest_point;
    const double move_x = axes.a * ox;
    const double move_y = axes.b * oy;
    const PixelPoint g{c0.x + move_x, c0.y - move_y};
    PixelPoint raw = g;
    if ((move_x != 0 && move_y != 0) || motion.held_order.size() != 1 || !motion.down) {
        raw = dpad_offset(motion, g);
    } else if (offset_amount()) {
        // Along a straight move the spread is halved, across it a third.
        const PixelPoint j = dpad_offset(motion, PixelPoint{0, 0});
        if (move_x == 0) {
            raw = PixelPoint{c0.x + std::trunc(j.x / 3), g.y + std::trunc(j.y * 0.5)};
        } else {
            raw = PixelPoint{g.x + std::trunc(j.x * 0.5), c0.y + std::trunc(j.y / 3)};
        }
    }
    motion.target = edge_clamp(raw);
    if (config_->enable_human_like_movement) {
        plan_approach(motion);
    }
}

void DpadPlanner::plan_approach(DpadMotion& motion) const {
    motion.drop_path();
    const PixelPoint s = motion.position_now;
    const double vx = motion.target.x - s.x;
    const double vy = motion.target.y - s.y;
    const double dist = std::sqrt(vx * vx + vy * vy);
    if (dist < 0.000001 || !std::isfinite(dist)) {
        motion.path.push_back(motion.target);
    } else {
        const std::vector<double> fractions = approach_fractions(dist, config_->min_step_size, config_->max_step_size,
                                                                 motion.first_plan);
        const int kind = draw_below(*context_, 4);
        const double arc_min = config_->arc_amplitude_min;
        const double arc_max = std::max(arc_min, config_->arc_amplitude_max);
        const double amplitude = context_->short_side * (arc_min + (arc_max - arc_min) * context_->rt->random()) / 100;
        motion.path.reserve(fractions.size());
        for (const double f : fractions) {
            const double side = arc_offset(kind, amplitude, f);
            const double xb = std::trunc(s.x + vx * f - side * vy / dist);
            const double yb = std::trunc(s.y + vy * f + side * vx / dist);
            const int kx = draw_below(*context_, 5);
            const int ky = draw_below(*context_, 5);
            motion.path.push_back(edge_clamp(PixelPoint{xb + kx - 2, yb + ky - 2}));
        }
        if (motion.path.back() != motion.target) {
            motion.path.back() = motion.target;
        }
        motion.first_plan = false;
    }
    motion.path_index = 0;
    motion.path_active = true;
}

bool DpadPlanner::plan_jitter(DpadMotion& motion) const {
    if (!motion.origin || motion.target == *motion.origin) {
        return false;
    }
    const PixelPoint target = motion.target;
    const double vx = target.x - motion.origin->x;
    const double vy = target.y - motion.origin->y;
    const double length = std::sqrt(vx * vx + vy * vy);
    const double r1 = context_->rt->random();
    const double r2 = context_->rt->random();
    const double amp = (2 * r1 - 1) * (config_->jitter_amplitude * context_->short_side / 100);
    double jy = std::trunc(target.y + (vx / length) * amp);
    const double kx = std::floor(7 * r2);
    const double jx = std::trunc(target.x - (vy / length) * amp) + kx - 3;
    const double ky = std::floor(7 * context_->rt->random());
    jy = jy + ky - 3;
    const PixelPoint swing = edge_clamp(PixelPoint{jx, jy});
    const std::size_t count = jitter_point_count(config_->jitter_period_ms, config_->frequency);
    const PixelPoint p = motion.position_now;
    motion.path.clear();
    motion.path.reserve(count);
    for (std::size_t k = 1; k <= count; ++k) {
        const double f = static_cast<double>(k) / static_cast<double>(count);
        motion.path.push_back(
            edge_clamp(PixelPoint{std::trunc(p.x + (swing.x - p.x) * f), std::trunc(p.y + (swing.y - p.y) * f)}));
    }
    motion.path_index = 0;
    motion.path_active = true;
    return true;
}

PixelPoint DpadPlanner::direct_step(const DpadMotion& motion, double now) const {
    const double vx = motion.target.x - motion.position_now.x;
    const double vy = motion.target.y - motion.position_now.y;
    const double dist = std::sqrt(vx * vx + vy * vy);
    double step = dist;
    if (!std::isnan(config_->min_step_size)) {
        step = std::max(step, config_->min_step_size);
    }
    if (!std::isnan(config_->max_step_size)) {
        step = std::min(step, config_->max_step_size);
    }
    // A negative bound would step away from the target.
    step = std::max(step, 0.0);
    const double wobble = std::min(context_->rt->random() * 0.5 * step, 10.0);
    const double phi = 2 * pi * context_->rt->random();
    double mx = std::trunc(std::cos(phi) * wobble + vx);
    double my = std::trunc(std::sin(phi) * wobble + vy);
    if (mx != 0 || my != 0) {
        const double length = std::sqrt(mx * mx + my * my);
        mx = std::trunc(mx * step / length);
        my = std::trunc(my * step / length);
    }
    if (now - motion.press_time < 20) {
        mx = sign(mx);
        my = sign(my);
    }
    if (config_->min_step_size >= dist) {
        return motion.target;
    }
    return PixelPoint{motion.position_now.x + mx, motion.position_now.y + my};
}

}  // namespace vokta::runtime_engine::mappers
