#pragma once
// Touches at one fixed point while, after or instead of a key press, in the five tap modes: held
// with the key, repeated while held, once on press, once on a short press, after a long press.
#include <cstdint>
#include <memory>
#include <optional>

#include "desktop/runtime_engine/context/mapper_context.hpp"
#include "desktop/runtime_engine/profile/basic_mappings.hpp"

namespace vokta::runtime_engine::mappers {

inline constexpr double tap_hold_threshold_ms = 300.0;

class TapMapper;
using TapCell = fingers::BorrowCell<TapMapper>;

class TapMapper {
public:
    // (x, y) is the touch point in device pixels.
    static std::shared_ptr<TapCell> create(const profile::TapMapping& mapping, context::MapperContext context,
                                           std::uint64_t owner, double x, double y);
    TapMapper(const profile::TapMapping& mapping, context::MapperContext context, std::uint64_t owner, double x,
              double y);

    void on_key_down(const rt::KeyEvent& event);
    void on_key_up(const rt::KeyEvent& event);
    void reset();
    void shutdown();
    void tap();

    [[nodiscard]] bool shut_down() const { return shut_down_; }
    [[nodiscard]] const context::MapperContext& context() const { return context_; }

private:
    static void on_long_timer(const std::weak_ptr<TapCell>& weak, bool sync_release);
    void put_down();

    profile::TapMode mode_;
    double interval_;
    double duration_;
    bool sync_release_while_long_press_;
    double x_;
    double y_;
    context::MapperContext context_;
    std::uint64_t owner_;
    std::weak_ptr<TapCell> self_;
    std::optional<rt::TimerId> interval_timer_;
    std::optional<rt::TimerId> long_timer_;
    double pressed_at_ = 0;
    bool long_pressed_ = false;
    bool long_contact_ = false;
    bool shut_down_ = false;
};

}  // namespace vokta::runtime_engine::mappers
