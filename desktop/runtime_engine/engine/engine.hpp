#pragma once
// The object the engine thread drives: the mapper set of one scene of the loaded profile, the
// binding table from shortcut id to the mappers bound to it, the hook table mappers call back
// through, and the shared cells every mapper reads. Engine thread only; the state is borrowed
// only while members are read or written, never across a call into a mapper or a listener.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/json/value.hpp"
#include "desktop/runtime_engine/engine_bridge/touch_output_sink.hpp"
#include "desktop/runtime_engine/context/mapper_context.hpp"
#include "desktop/runtime_engine/engine/input_event_handler.hpp"
#include "desktop/runtime_engine/mappers/dispatch.hpp"
#include "desktop/runtime_engine/profile/engine_config.hpp"
#include "desktop/runtime_engine/profile/keycodes.hpp"

namespace vokta::runtime_engine::engine {

using context::RecoilLevel;
using mappers::Device;
using mappers::MapperBinding;

inline constexpr double wheel_press_gap_ms = 200.0;

// The built-in key table's first mouse button with that number; null when none has it.
const profile::keycodes::RawButton* mouse_button_by_code(std::uint8_t button);

// {"index","size","level","frequency"}, or null.
json::Value recoil_level_json(const std::optional<RecoilLevel>& level);

class Engine : public std::enable_shared_from_this<Engine> {
public:
    using AimingListener = std::function<void(bool active)>;
    using RecoilListener = std::function<void(const std::optional<RecoilLevel>&)>;
    using PointerListener = std::function<void(double x, double y)>;

    static std::shared_ptr<Engine> create(std::shared_ptr<rt::Rt> rt,
                                          std::shared_ptr<engine_bridge::TouchOutputSink> sink,
                                          fingers::FingerTableOptions table_options = {});

    void set_aiming_listener(AimingListener listener);
    void set_recoil_listener(std::optional<RecoilListener> listener);
    void set_pointer_listener(std::optional<PointerListener> listener);
    void set_trace_recorder(std::shared_ptr<context::IoTraceRecorder> recorder);

    // Profile load and scene switching.
    void load(const profile::EngineLoadPayload& payload);
    void switch_scene(const std::string& name);
    void unload();
    [[nodiscard]] std::optional<json::Value> loaded_json() const;
    void set_loaded_json(json::Value value);

    void build_mappers(const std::vector<json::Value>& entries);
    void drop_mappers();
    void publish_bound_keys();
    void route_shortcut(const rt::KeyEvent& event, bool down);

    // Key, button, wheel and cursor entry.
    void dispatch_key(const std::string& name, bool down);
    void press_key(const std::string& name, bool is_mouse);
    void wheel(double delta);
    // Relative mouse motion, to every aiming mapper in build order; a busy one is skipped.
    void motion(double dx, double dy);
    std::int32_t cursor_down(double x, double y);
    bool cursor_move(double x, double y);
    bool cursor_up();
    void release_all();
    void release_device(Device device);
    std::size_t resync();
    void check_ios_session();
    // The router's half of a release: the name leaves the device's held list.
    void forget_held(const std::string& name, bool is_mouse);
    // The pointer the mappers read, also published to the app cursor stream; unlike a park it
    // tells no listener.
    void store_pointer(double x, double y);

    [[nodiscard]] bool aiming_active() const { return *aiming_flag_; }
    [[nodiscard]] const std::shared_ptr<context::EngineHooks>& hooks() const { return hooks_; }
    [[nodiscard]] const std::shared_ptr<fingers::FingerCell>& fingers() const { return fingers_; }
    [[nodiscard]] const std::shared_ptr<rt::Rt>& rt() const { return rt_; }
    [[nodiscard]] context::RandomOffsetState random_offset() const;
    [[nodiscard]] context::PixelPoint pointer() const;

    // What a test or the UI reads of the state.
    struct Snapshot {
        std::vector<MapperBinding> mappers;
        std::unordered_map<std::string, std::vector<MapperBinding>> bindings;
        std::vector<std::string> held_keys;
        std::vector<std::string> held_buttons;
        std::optional<std::string> scene;
        double width = 0;
        double height = 0;
        double short_side = 0;
        std::optional<RecoilLevel> recoil;
        std::uint64_t next_mapper_id = 0;
        std::vector<std::shared_ptr<mappers::AimingCell>> aiming_mappers;
    };
    [[nodiscard]] Snapshot snapshot() const;

    Engine(std::shared_ptr<rt::Rt> rt, std::shared_ptr<engine_bridge::TouchOutputSink> sink,
           fingers::FingerTableOptions table_options);

private:
    struct State {
        std::optional<profile::EngineLoadPayload> payload;
        std::vector<MapperBinding> mappers;
        std::vector<std::vector<profile::Shortcut>> mapper_shortcuts;  // beside `mappers`
        std::vector<std::string> held_keys;
        std::vector<std::string> held_buttons;
        std::optional<std::string> scene;
        std::optional<json::Value> loaded_json;
        double width = 1080;
        double height = 1920;
        double short_side = 1080;
        std::shared_ptr<context::IoTraceRecorder> trace;
        std::unordered_map<std::string, std::vector<MapperBinding>> bindings;
        std::shared_ptr<mappers::RecoilCell> recoil;
        std::vector<std::shared_ptr<mappers::AimingCell>> aiming_mappers;
        std::shared_ptr<mappers::AimingCell> aiming;  // the last built: the aiming hooks act on it
        std::shared_ptr<AimingListener> aiming_listener;
        std::shared_ptr<RecoilListener> recoil_listener;
        std::shared_ptr<PointerListener> pointer_listener;
        double last_wheel_ms = 0;
        std::uint64_t next_mapper_id = 1;
    };
    using StateCell = fingers::BorrowCell<State>;

    void install_engine_hooks();
    void pointer_parked(double x, double y);
    void notify_aiming(bool active);
    void notify_recoil(const std::optional<RecoilLevel>& level);
    [[nodiscard]] std::optional<RecoilLevel> current_recoil_level() const;
    void set_random_offset(const profile::Scene& scene);
    void reset_handler(bool completely);
    // Takes the mapper list out and empties the table and the per-scene hooks.
    std::vector<MapperBinding> take_mappers();
    // Triggers and mappers disabled for good, in list order.
    static void shutdown_bindings(const std::vector<MapperBinding>& list);
    void lift_everything();
    // Reserves the aiming owner's slot pair and records it in the trace.
    void pin_aiming_pair(const context::MapperContext& context, std::uint64_t owner);
    // Hooks 3, 4 and 7 to 10 over this aiming mapper, replacing those of an earlier one.
    void install_aiming_hooks(const std::shared_ptr<mappers::AimingCell>& aiming);
    // After a scene switch that happened while aiming: the new scene's aiming mapper takes over,
    // or aiming ends when it has none.
    void carry_aiming_over();

    std::shared_ptr<rt::Rt> rt_;
    std::shared_ptr<fingers::FingerCell> fingers_;
    std::shared_ptr<context::RandomOffsetCell> random_offset_;
    std::shared_ptr<context::PointerPositionCell> pointer_;
    std::shared_ptr<context::EngineHooks> hooks_;
    std::shared_ptr<bool> aiming_flag_ = std::make_shared<bool>(false);
    std::shared_ptr<HandlerCell> handler_;
    bool aiming_high_slots_ = false;
    mutable StateCell state_;
};

}  // namespace vokta::runtime_engine::engine
