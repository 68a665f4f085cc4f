#pragma once
// Four direction keys drive one contact like a thumb on a virtual joystick: it goes down near the
// pad's centre on the first key, heads for the target the held keys pick on every tick, follows
// key changes, and lifts a release delay after the last key. An extra key may widen the radius.
#include <cstdint>
#include <memory>
#include <optional>

#include "desktop/runtime_engine/context/mapper_context.hpp"
#include "desktop/runtime_engine/mappers/dpad_path.hpp"
#include "desktop/runtime_engine/profile/basic_mappings.hpp"

namespace vokta::runtime_engine::mappers {

// A press this soon after a lift waits for the rest of it, so the phone sees the lift.
inline constexpr double dpad_repress_cooldown_ms = 50.0;

class DpadMapper;
using DpadCell = fingers::BorrowCell<DpadMapper>;

class DpadMapper {
public:
    static std::shared_ptr<DpadCell> create(const profile::DpadMapping& mapping, context::MapperContext context,
                                            std::uint64_t owner);
    DpadMapper(const profile::DpadMapping& mapping, context::MapperContext context, std::uint64_t owner);

    // Direction keys and the radius key; other events are ignored.
    void on_key_down(const rt::KeyEvent& event);
    void on_key_up(const rt::KeyEvent& event);
    // Lifts the contact and forgets the held keys; the radius stays as it is.
    void reset();
    // As reset, for good, with the radius back at its base.
    void shutdown();

    [[nodiscard]] const DpadMotion& motion() const { return motion_; }
    [[nodiscard]] double base_radius() const { return base_radius_; }
    [[nodiscard]] bool stop_scheduled() const { return stop_scheduled_; }
    [[nodiscard]] bool shut_down() const { return shut_down_; }

private:
    template <class Step>
    rt::Callback on_self(Step step) const;
    [[nodiscard]] DpadPlanner planner() const { return DpadPlanner(config_, context_); }
    [[nodiscard]] std::optional<DpadDirection> direction_of(const rt::KeyEvent& event) const;
    [[nodiscard]] bool is_radius_key(const rt::KeyEvent& event) const;
    void plan() { planner().plan(motion_); }
    void start();
    void delayed_start();
    void stop(const char* reason);
    void tick();
    void release_delay_over();
    void cancel(std::optional<rt::TimerId>& timer);
    // The held directions as trace letters, in press order.
    [[nodiscard]] json::Value dirs() const;

    profile::DpadMapping config_;
    context::MapperContext context_;
    std::uint64_t owner_;
    std::weak_ptr<DpadCell> self_;
    DpadMotion motion_;
    double base_radius_;
    double radius_offset_;
    bool radius_changed_ = false;
    bool stop_scheduled_ = false;
    bool shut_down_ = false;
    double last_tick_ = 0;  // 0: none
    double last_stop_ = 0;  // 0: never
    std::optional<rt::TimerId> tick_timer_;
    std::optional<rt::TimerId> start_timer_;
    std::optional<rt::TimerId> release_timer_;
};

}  // namespace vokta::runtime_engine::mappers
