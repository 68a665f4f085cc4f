#pragma once
// The handles through which a mapper acts: pixel positions become the finger table's percent,
// touch points get the global random offset, trace events and engine hooks go out from here.
// Copied into each mapper; the copies share everything they point to.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/json/value.hpp"
#include "desktop/runtime_engine/context/engine_hooks.hpp"
#include "desktop/runtime_engine/context/io_trace.hpp"
#include "desktop/runtime_engine/fingers/release_guard.hpp"
#include "desktop/runtime_engine/rt/rt.hpp"

namespace vokta::runtime_engine::context {

struct RandomOffsetState {
    double amount = 0.5;  // percent of the screen side
    bool enabled = false;
};
using RandomOffsetCell = fingers::BorrowCell<RandomOffsetState>;
using PointerPositionCell = fingers::BorrowCell<PixelPoint>;  // percent, not pixels

inline constexpr std::int32_t no_slot = -1;

struct MapperContext {
    std::shared_ptr<rt::Rt> rt;
    std::shared_ptr<fingers::FingerCell> fingers;
    std::shared_ptr<RandomOffsetCell> random_offset;
    std::shared_ptr<PointerPositionCell> pointer;
    std::shared_ptr<EngineHooks> hooks;
    double width = 1080;
    double height = 1920;
    double short_side = 1080;
    std::shared_ptr<IoTraceRecorder> trace_recorder;

    [[nodiscard]] PixelPoint to_percent(double x, double y) const;

    std::int32_t finger_down(std::uint64_t owner, double x, double y, std::int32_t avoid_slot = no_slot) const;
    bool finger_move(std::uint64_t owner, std::optional<PixelPoint> position, bool by_slot, std::int32_t slot) const;
    bool finger_up(std::uint64_t owner, std::optional<PixelPoint> position, bool by_slot, std::int32_t slot) const;
    PixelPoint jitter(double x, double y) const;

    [[nodiscard]] bool tracing() const;
    // Fields are built by the caller only after tracing() answered true.
    void trace(std::string name, std::uint64_t owner, json::Value fields) const;

    bool aiming_engaged() const { return hooks->aiming_active.call(); }
    void begin_free_look(const FreeLookParams& params) const { hooks->begin_free_look.call(params); }
    void end_free_look(const FreeLookParams& params) const { hooks->end_free_look.call(params); }
    void start_recoil(const RecoilParams& params) const { hooks->start_recoil.call(params); }
    void stop_recoil() const { hooks->stop_recoil.call(); }
    void recoil_level_changed(const RecoilLevel& level) const { hooks->recoil_level_changed.call(level); }
    void ruzadi_pointer(bool aiming_on) const;
    void aiming_state_changed(bool active) const { hooks->aiming_state_changed.call(active); }
    void pointer_parked(double x, double y) const { hooks->pointer_parked.call(x, y); }

    // One-shot timer bodies that outlive the mapper that scheduled them.
    [[nodiscard]] rt::Callback lift_later(std::uint64_t owner) const;
    [[nodiscard]] rt::Callback switch_scene_later(std::string name) const;
};

}  // namespace vokta::runtime_engine::context
