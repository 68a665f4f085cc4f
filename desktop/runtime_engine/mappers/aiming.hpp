#pragma once
// Turns relative mouse motion into the drag of one touch contact on the phone's aiming area, the
// way a thumb aims: the contact follows the mouse times the sensitivity, is recentred when it
// leaves its boundary circle or nears a screen edge, and can be released after a quiet spell.
// Free look (a second area while a key is held) and recoil (a steady downward pull while firing)
// act on the same contact.
#include <cstdint>
#include <memory>
#include <optional>

#include "desktop/runtime_engine/context/mapper_context.hpp"
#include "desktop/runtime_engine/mappers/free_look.hpp"
#include "desktop/runtime_engine/profile/aiming_mappings.hpp"

namespace vokta::runtime_engine::mappers {

inline constexpr double aiming_edge_margin_px = 20.0;
// The boundary test and the Stop slide keep this far inside the circle.
inline constexpr double aiming_boundary_inset_px = 2.0;
// Motion this soon after a deactivation is a tail of the same gesture and is dropped.
inline constexpr double aiming_deactivate_quiet_ms = 10.0;
inline constexpr double aiming_legacy_rest_ms = 24.0;
inline constexpr double aiming_switch_ms = 15.0;

class AimingMapper;
using AimingCell = fingers::BorrowCell<AimingMapper>;

class AimingMapper {
public:
    static std::shared_ptr<AimingCell> create(const profile::AimingMapping& mapping, context::MapperContext context,
                                              std::uint64_t owner);
    AimingMapper(const profile::AimingMapping& mapping, context::MapperContext context, std::uint64_t owner);

    void activate();
    // The pointer is parked at `park` (percent), or at the middle of the surface.
    void deactivate(std::optional<context::PixelPoint> park = std::nullopt);
    void on_motion(double dx, double dy);
    void reset();
    void shutdown();
    void clear_timers();

    // The aiming key toggles on its release.
    void on_key_down(const rt::KeyEvent& /*event*/) {}
    void on_key_up(const rt::KeyEvent& event);

    void begin_free_look(const context::FreeLookParams& params);
    void end_free_look(const context::FreeLookParams& params);
    void set_recoil(const context::RecoilParams& params);
    void stop_recoil();

    [[nodiscard]] bool active() const { return active_; }
    [[nodiscard]] bool placed() const { return placed_; }
    [[nodiscard]] bool recentring() const { return recentring_; }
    [[nodiscard]] bool switching() const { return switching_; }
    [[nodiscard]] bool in_free_look() const { return free_look_; }
    [[nodiscard]] bool recoil_running() const { return recoil_running_; }
    [[nodiscard]] bool shut_down() const { return shut_down_; }
    [[nodiscard]] context::PixelPoint position() const { return position_now_; }
    [[nodiscard]] context::PixelPoint centre() const { return centre_; }
    [[nodiscard]] context::PixelPoint sensitivity() const { return sensitivity_now_; }
    [[nodiscard]] std::int32_t slot() const { return slot_now_; }

private:
    // A timer on the mapper's weak self: nothing once the mapper is gone or busy.
    template <class Step>
    rt::TimerId schedule(double delay_ms, Step step);
    void cancel(std::optional<rt::TimerId>& timer);

    [[nodiscard]] profile::RecenterMode mode() const;
    [[nodiscard]] bool boundary() const;
    [[nodiscard]] double delay() const;
    [[nodiscard]] context::PixelPoint aiming_sensitivity() const;
    void restore_sensitivity();
    void forget_contacts();
    void lift_all();
    void put_down_at_centre();
    void hand_over();
    void send(context::PixelPoint h);
    void move_to(context::PixelPoint p);
    void recentre(context::PixelPoint h);
    void lift_for_recentre();
    void re_place();
    void on_recentre_timer();
    void on_legacy_timer();
    void on_auto_release_timer();
    void on_switch_timer(double settle_ms);
    void on_place_timer();
    void leave_area();
    void arm_switch(double settle_ms);
    void stop_recoil_timers();
    void recoil_step();
    void on_recoil_timer();

    profile::AimingMapping config_;
    context::MapperContext ctx_;
    std::uint64_t owner_;
    std::weak_ptr<AimingCell> self_;

    context::PixelPoint aim_centre_;
    double aim_radius_px_;
    context::PixelPoint centre_;
    double radius_px_;
    context::PixelPoint sensitivity_now_;
    context::PixelPoint position_now_;
    context::PixelPoint last_sent_;

    std::int32_t slot_now_ = context::no_slot;
    std::int32_t slot_next_ = context::no_slot;
    std::int32_t avoid_slot_ = context::no_slot;
    std::optional<context::PixelPoint> saved_position_;

    bool active_ = false;
    bool placed_ = false;
    bool recentring_ = false;
    bool switching_ = false;
    bool shut_down_ = false;
    double deactivated_at_ = 0;

    bool free_look_ = false;
    profile::RecenterMode fl_recenter_mode_ = profile::RecenterMode::Default;
    bool fl_has_boundary_ = false;
    double fl_recenter_delay_ = 0;
    context::PixelPoint fl_sensitivity_;

    std::optional<context::RecoilParams> recoil_;
    bool recoil_running_ = false;
    bool sensitivity_overridden_ = false;
    std::uint64_t shake_counter_ = 0;

    std::optional<rt::TimerId> recentre_timer_;
    std::optional<rt::TimerId> legacy_timer_;
    std::optional<rt::TimerId> auto_release_timer_;
    std::optional<rt::TimerId> place_timer_;
    std::optional<rt::TimerId> switch_timer_;
    std::optional<rt::TimerId> recoil_timer_;
};

}  // namespace vokta::runtime_engine::mappers
