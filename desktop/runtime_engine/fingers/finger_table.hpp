#pragma once
// The engine's picture of the phone's touch screen: ten contact slots whose index is the contact
// identifier the phone sees. Mappers place, move and lift contacts in percent of the surface; the
// table picks the slot (keeping per-owner reservations), maps the position onto the phone and
// hands every change to the touch output sink: single-contact reports, or on iOS targets one
// ten-contact frame per change bound to one HID session. Engine thread only, never locked.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "common/json/value.hpp"
#include "desktop/runtime_engine/engine_bridge/touch_output_sink.hpp"
#include "desktop/runtime_engine/fingers/finger_observer.hpp"
#include "desktop/runtime_engine/fingers/ios_frame.hpp"
#include "desktop/runtime_engine/fingers/surface_transform.hpp"
#include "hid/hid_report.hpp"
#include "platform/clock.hpp"

namespace vokta::runtime_engine::fingers {

using OwnerId = std::uint64_t;
using IosFrameMeta = engine_bridge::IosSubmission;

inline constexpr std::size_t slot_count = vokta::hid::kTouchSlots;
// The answer of a refused placement, and what callers pass for "no slot to avoid".
inline constexpr std::uint32_t no_slot = 0xFFFFFFFFU;
inline constexpr double sticky_hold_ms = 5000.0;

enum class SlotPolicy : std::uint8_t {
    pinned = 0,  // only the slots pinned for the owner (aiming)
    sticky = 1,  // a slot of its own, kept 5000 ms after each lift (direction pads)
    free = 2,    // no reservation (taps, swipes, macros; owners never registered)
};

enum class ReservationState : std::uint8_t { held = 0, timed = 1, none = 2 };

struct SlotReservation {
    ReservationState state = ReservationState::none;
    double expires_at_ms = 0;  // table clock; meaningful while timed
    OwnerId owner = 0;
    std::uint8_t sticky = 0;  // 1: turns timed for 5000 ms when its contact lifts
};

struct FingerSlot {
    std::optional<OwnerId> owner;
    std::optional<PercentPoint> position;  // as the caller gave it, before the surface transform
    bool down = false;
};

struct IosCounters {
    std::uint64_t aux_down = 0;
    std::uint64_t aux_up = 0;
    std::uint64_t no_slot = 0;
    std::uint64_t submit_failures = 0;
    std::uint64_t cleanup_failures = 0;
    friend bool operator==(const IosCounters&, const IosCounters&) = default;
};

struct FingerTableOptions {
    // Unset: the process's environment switches.
    std::optional<bool> three_touch_compat;
    std::optional<bool> aiming_high_slots;
    const platform::MonotonicClock* clock = nullptr;  // null: the system's monotonic clock
};

class FingerTable {
public:
    explicit FingerTable(std::shared_ptr<engine_bridge::TouchOutputSink> sink, FingerTableOptions options = {});

    // The slot the new contact went down on, or no_slot when refused (out of bounds, no slot,
    // iOS session not ready or faulted). `avoid_slot` outside 0..9 avoids nothing.
    std::uint32_t place(OwnerId owner, double x, double y, std::uint32_t avoid_slot = no_slot);
    // By slot (slot < 10) whatever its owner, else every down slot of `owner` in index order.
    // Without a position each contact is re-sent where it is. True when one moved or lifted.
    bool move_contact(OwnerId owner, std::optional<PercentPoint> position, bool by_slot, std::uint32_t slot);
    bool lift(OwnerId owner, std::optional<PercentPoint> position, bool by_slot, std::uint32_t slot);
    void release_all();
    // Null removes it.
    void set_observer(std::shared_ptr<FingerObserver> observer) { observer_ = std::move(observer); }

    void reset_reservations();
    void register_owner(OwnerId owner, SlotPolicy policy);
    // Reserves two slots for an aiming owner; answers how many it got.
    std::uint32_t pin_pair(OwnerId owner);

    // Refused (false) when out of range, non-finite or overflowing; the previous stays.
    bool set_orientation(std::uint8_t rotation);
    bool set_transform(const std::optional<AffineMatrix>& matrix);

    // iOS targets. Turning the mode on or off unbinds the session and clears the fault latch.
    void set_ios_mode(bool on);
    [[nodiscard]] bool ios_mode() const { return ios_mode_; }
    // Binds the running session on first use; false (and the fault latched) when it is gone or
    // another one runs.
    bool ios_session_ready();
    // Release batches: frames wait while one is open; closing the last sends one all-up frame.
    void begin_batch() { ++batch_depth_; }
    void end_batch();
    [[nodiscard]] const std::shared_ptr<bool>& guard_failed_cell() const { return guard_failed_; }

    [[nodiscard]] const std::shared_ptr<engine_bridge::TouchOutputSink>& sink() const { return sink_; }
    [[nodiscard]] const FingerSlot& slot(std::size_t index) const { return slots_.at(index); }
    [[nodiscard]] const SlotReservation& reservation(std::size_t index) const { return reservations_.at(index); }
    [[nodiscard]] std::size_t down_count() const;
    [[nodiscard]] double clock_ms() const;

    [[nodiscard]] std::optional<std::uint64_t> session_generation() const { return session_generation_; }
    [[nodiscard]] std::optional<std::uint32_t> auxiliary() const { return auxiliary_; }
    [[nodiscard]] bool fault_latched() const { return fault_latched_; }
    [[nodiscard]] bool pending_cleanup() const { return pending_cleanup_.has_value(); }
    [[nodiscard]] std::uint64_t batch_depth() const { return batch_depth_; }
    [[nodiscard]] const IosCounters& ios_counters() const { return counters_; }
    [[nodiscard]] bool three_touch_compat() const { return three_touch_compat_; }
    [[nodiscard]] json::Value output_summary() const;

private:
    struct PendingCleanup {
        vokta::hid::MultiTouchReport frame;
        IosFrameMeta meta;
    };
    struct BuiltFrame {
        vokta::hid::MultiTouchReport frame;
        std::uint16_t down_mask = 0;
    };

    void expire_reservations(double now);
    [[nodiscard]] bool selectable(std::size_t index, std::uint32_t avoid) const;
    [[nodiscard]] SlotPolicy policy_of(OwnerId owner) const;
    std::optional<std::size_t> choose_slot(OwnerId owner, std::uint32_t avoid);
    void refuse_placement();
    // The slot itself when `by_slot` names one, else every down slot of `owner` in index order.
    template <class Step>
    bool each_selected(OwnerId owner, bool by_slot, std::uint32_t slot, Step step);

    void send_single(bool touching, std::size_t index, PercentPoint phone, std::size_t count);
    void send_single_raw(bool touching, std::size_t index, HidPoint point, std::size_t count);
    void refresh_other_contacts(std::size_t except, std::size_t count);
    bool move_slot(std::size_t index, std::optional<PercentPoint> position);
    bool release_slot(std::size_t index, std::optional<PercentPoint> position);

    // The iOS path (ios_output.cpp).
    void ios_output();
    std::expected<void, std::string> ios_submit(const vokta::hid::MultiTouchReport& frame, const IosFrameMeta& meta,
                                                bool forced);
    void ios_fail(const std::string& error, const IosFrameMeta& meta);
    bool evict_auxiliary();
    [[nodiscard]] BuiltFrame build_frame() const;
    [[nodiscard]] std::optional<std::size_t> free_auxiliary_slot();
    void emit_summary();

    std::shared_ptr<engine_bridge::TouchOutputSink> sink_;
    std::shared_ptr<FingerObserver> observer_;
    const platform::MonotonicClock* clock_;
    std::chrono::steady_clock::time_point clock_origin_;
    std::optional<bool> aiming_high_slots_;

    std::array<FingerSlot, slot_count> slots_{};
    std::array<SlotReservation, slot_count> reservations_{};
    std::unordered_map<OwnerId, SlotPolicy> owner_policies_;
    SurfaceTransform transform_;
    ContactCoords sent_coords_{};  // what each contact's last single-contact report carried

    bool ios_mode_ = false;
    bool three_touch_compat_ = true;
    std::optional<std::uint32_t> auxiliary_;
    bool aux_warned_ = false;
    std::optional<std::uint64_t> session_generation_;
    std::optional<std::uint64_t> counters_generation_;
    std::uint64_t batch_depth_ = 0;
    bool fault_latched_ = false;
    std::optional<vokta::hid::MultiTouchReport> last_frame_;
    ContactCoords last_coords_{};
    std::optional<PendingCleanup> pending_cleanup_;
    IosCounters counters_;
    std::shared_ptr<bool> guard_failed_ = std::make_shared<bool>(false);
};

}  // namespace vokta::runtime_engine::fingers
