#pragma once
// The bundle of shared handles both engine input paths build at thread start: the timer
// runtime, the I/O-trace cell, the engine core, the finger-trail state and the pointer mirror;
// and the cell through which, on the native path, the core's UI hooks report to the engine loop
// instead of emitting window events. Engine thread only; sharing is by reference counting with
// a check against nested access, nothing is locked.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "desktop/runtime_engine/engine_bridge/native_capture.hpp"
#include "desktop/runtime_engine/context/engine_hooks.hpp"
#include "desktop/runtime_engine/engine/engine.hpp"
#include "desktop/runtime_engine/fingers/borrow_cell.hpp"
#include "desktop/runtime_engine/fingers/finger_table.hpp"
#include "desktop/runtime_engine/pointer_mirror/pointer_mirror.hpp"
#include "desktop/runtime_engine/router/engine_app.hpp"
#include "desktop/runtime_engine/router/io_trace_cell.hpp"
#include "desktop/runtime_engine/rt/rt.hpp"
#include "platform/clock.hpp"

namespace vokta::runtime_engine::router {

using engine_bridge::PercentPoint;
using context::RecoilLevel;

enum class RecoilTag : std::uint32_t { off = 0, on = 1, nothing_new = 2 };

struct RecoilReport {
    RecoilTag tag = RecoilTag::nothing_new;
    RecoilLevel level;
    friend bool operator==(const RecoilReport&, const RecoilReport&) = default;
};

enum class TouchActivity : std::uint8_t { none_down = 0, some_down = 1, nothing_new = 2 };

struct EngineUiCell {
    RecoilReport recoil;
    std::optional<PercentPoint> park_request;
    TouchActivity touch_active = TouchActivity::nothing_new;
    bool touch_activated = false;
};
using UiCell = fingers::BorrowCell<EngineUiCell>;

struct TrailSlot {
    double x = 0;
    double y = 0;
    bool down = false;
    bool seen = false;
};

struct TrailState {
    bool enabled = false;
    bool changed = false;
    std::array<TrailSlot, fingers::slot_count> slots{};
    bool pointer_dot = false;
    PercentPoint pointer;
    std::optional<Instant> last_publish;
};
using TrailCell = fingers::BorrowCell<TrailState>;

inline constexpr PercentPoint mirror_home_point{3.0, 97.0};

struct PointerMirrorState {
    std::shared_ptr<pointer_mirror::PointerMirror> sender;
    bool home_mode = false;
    std::optional<PercentPoint> home;
    bool enabled = false;
    bool pressed = false;
};
using PointerMirrorCell = fingers::BorrowCell<PointerMirrorState>;

struct Engine {
    std::shared_ptr<rt::Rt> timers;
    std::shared_ptr<IoTraceCell> io_trace;
    std::shared_ptr<engine::Engine> core;
    std::shared_ptr<TrailCell> trails;
    std::shared_ptr<PointerMirrorCell> pointer_ruzadi;
};

// What tests replace; production engines take the defaults.
struct EngineOptions {
    std::shared_ptr<rt::Rt> timers;  // null: a new runtime on the system clock
    fingers::FingerTableOptions table;
    const platform::MonotonicClock* clock = nullptr;  // null: the system's monotonic clock
};

// `ui_cell` is the native loop's cell, or null on the web-view path.
Engine new_engine(const std::shared_ptr<EngineApp>& app, const std::shared_ptr<UiCell>& ui_cell,
                  const EngineOptions& options = {});

// Follows the process-wide I/O-log switch; switching on records the loaded payload as meta.
void sync_io_trace(const Engine& engine, bool io_log_on);

// The pointer mirror's sender, when the mirror has one.
void mirror_send(PointerMirrorCell& mirror, PercentPoint point);

}  // namespace vokta::runtime_engine::router
