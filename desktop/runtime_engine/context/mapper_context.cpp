#include "desktop/runtime_engine/context/mapper_context.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

namespace vokta::runtime_engine::context {

namespace {

// Keeps NaN as NaN, which the finger table then refuses.
double clamp_keep_nan(double v, double high) {
    if (std::isnan(v)) {
        return v;
    }
    return std::min(std::max(v, 0.0), high);
}

std::uint32_t table_slot(std::int32_t slot) { return slot < 0 ? fingers::no_slot : static_cast<std::uint32_t>(slot); }

std::optional<fingers::PercentPoint> table_position(const MapperContext& context,
                                                    const std::optional<PixelPoint>& position) {
    std::optional<fingers::PercentPoint> percent;
    if (position) {
        const PixelPoint p = context.to_percent(position->x, position->y);
        percent = fingers::PercentPoint{p.x, p.y};
    }
    return percent;
}

}  // namespace

PixelPoint MapperContext::to_percent(double x, double y) const {
    return PixelPoint{clamp_keep_nan(x, width) / width * 100.0, clamp_keep_nan(y, height) / height * 100.0};
}

std::int32_t MapperContext::finger_down(std::uint64_t owner, double x, double y, std::int32_t avoid_slot) const {
    const PixelPoint percent = to_percent(x, y);
    fingers::FingerCell::Borrow table = fingers->try_borrow();
    if (!table) {
        return no_slot;
    }
    const std::uint32_t slot = table->place(owner, percent.x, percent.y, table_slot(avoid_slot));
    return slot == fingers::no_slot ? no_slot : static_cast<std::int32_t>(slot);
}

bool MapperContext::finger_move(std::uint64_t owner, std::optional<PixelPoint> position, bool by_slot,
                                std::int32_t slot) const {
    const std::optional<fingers::PercentPoint> percent = table_position(*this, position);
    fingers::FingerCell::Borrow table = fingers->try_borrow();
    return table && table->move_contact(owner, percent, by_slot, table_slot(slot));
}

bool MapperContext::finger_up(std::uint64_t owner, std::optional<PixelPoint> position, bool by_slot,
                              std::int32_t slot) const {
    const std::optional<fingers::PercentPoint> percent = table_position(*this, position);
    fingers::FingerCell::Borrow table = fingers->try_borrow();
    return table && table->lift(owner, percent, by_slot, table_slot(slot));
}

PixelPoint MapperContext::jitter(double x, double y) const {
    RandomOffsetState offset;
    {
        RandomOffsetCell::Borrow cell = random_offset->try_borrow();
        if (!cell) {
            return PixelPoint{x, y};
        }
        offset = *cell;
    }
    if (!offset.enabled) {
        return PixelPoint{x, y};
    }
    const double r1 = rt->random();
    const double r2 = rt->random();
    return PixelPoint{x + std::trunc((2 * r1 - 1) * offset.amount * width / 100.0),
                      y + std::trunc((2 * r2 - 1) * offset.amount * height / 100.0)};
}

bool MapperContext::tracing() const { return trace_recorder != nullptr && trace_recorder->enabled(); }

void MapperContext::trace(std::string name, std::uint64_t owner, json::Value fields) const {
    if (!tracing()) {
        return;
    }
    for (auto& [key, value] : fields.items()) {
        if (value.is_number_float() && !std::isfinite(value.get<double>())) {
            value = nullptr;
        }
    }
    trace_recorder->record_touch(std::move(name), owner, std::move(fields));
}

void MapperContext::ruzadi_pointer(bool aiming_on) const {
    PixelPoint at{50, 50};
    if (PointerPositionCell::Borrow cell = pointer->try_borrow()) {
        at = *cell;
    }
    hooks->ruzadi_pointer.call(aiming_on, at.x, at.y);
}

rt::Callback MapperContext::lift_later(std::uint64_t owner) const {
    // Without the runtime handle: the timer table holding this callback must not own its runtime.
    MapperContext context = *this;
    context.rt.reset();
    return [context = std::move(context), owner] { context.finger_up(owner, std::nullopt, false, no_slot); };
}

rt::Callback MapperContext::switch_scene_later(std::string name) const {
    return [hooks = hooks, name = std::move(name)] { hooks->switch_scene.call(name); };
}

}  // namespace vokta::runtime_engine::context
