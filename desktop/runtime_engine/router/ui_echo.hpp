#pragma once
// Hands the engine's UI state to the mapping window without the engine thread ever waiting on
// the window shell: posts replace the one pending state, and the thread "vokta-engine-ui" emits
// the latest as "vokta://engine-ui". Posts faster than the window takes them coalesce.
#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/json/value.hpp"
#include "desktop/runtime_engine/router/engine_app.hpp"
#include "desktop/runtime_engine/router/engine_ui_state.hpp"

namespace vokta::runtime_engine::router {

inline constexpr std::string_view engine_ui_event = "vokta://engine-ui";

class UiEcho {
public:
    using Emit = std::function<std::expected<void, std::string>(const json::Value& payload)>;
    // Starts `body` on a new detached thread, or answers why it could not.
    using Spawn = std::function<std::expected<void, std::string>(std::function<void()> body)>;

    explicit UiEcho(Emit emit, Spawn spawn = spawn_echo_thread);
    // Ends the echo thread after its current emission.
    ~UiEcho();
    UiEcho(const UiEcho&) = delete;
    UiEcho& operator=(const UiEcho&) = delete;

    // Replaces the pending state and wakes the echo thread, starting it on the first post.
    void post(EngineUiState state);
    // The latest state posted, kept after it was emitted.
    [[nodiscard]] std::optional<EngineUiState> latest() const;
    // Forgets the state, so nothing stale is emitted or answered after the engine stopped.
    void discard_pending();

    // A detached thread named "vokta-engine-ui".
    static std::expected<void, std::string> spawn_echo_thread(std::function<void()> body);

private:
    struct Slot {
        // A leaf lock: the emission runs outside it.
        std::mutex mutex;
        std::condition_variable wake;
        std::optional<EngineUiState> latest;
        bool pending = false;
        bool closed = false;
        Emit emit;
    };
    static void run(const std::shared_ptr<Slot>& slot);

    std::shared_ptr<Slot> slot_;
    Spawn spawn_;
    std::once_flag started_;
};

// The process's echo towards the mapping window, made by the first post.
namespace ui_echo {
void post(const std::shared_ptr<EngineApp>& app, EngineUiState state);
// None before the first post and after the engine discarded its state.
std::optional<EngineUiState> latest();
// The answer of runtime_engine_ui_state: the latest state, or null.
json::Value latest_json();
void discard_pending();
}  // namespace ui_echo

}  // namespace vokta::runtime_engine::router
