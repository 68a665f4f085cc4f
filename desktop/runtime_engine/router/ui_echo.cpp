#include "desktop/runtime_engine/router/ui_echo.hpp"

#include <system_error>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "common/log/log.hpp"
#include "platform/thread_name.hpp"

namespace vokta::runtime_engine::router {

namespace {

constexpr std::string_view log_target = "vokta_lib::runtime_engine::ui_echo";
constexpr std::string_view thread_name = "vokta-engine-ui";

}  // namespace

UiEcho::UiEcho(Emit emit, Spawn spawn) : slot_(std::make_shared<Slot>()), spawn_(std::move(spawn)) {
    slot_->emit = std::move(emit);
}

UiEcho::~UiEcho() {
    {
        const std::lock_guard lock(slot_->mutex);
        slot_->closed = true;
    }
    slot_->wake.notify_all();
}

std::expected<void, std::string> UiEcho::spawn_echo_thread(std::function<void()> body) {
    try {
        std::thread([body = std::move(body)] {
            (void)platform::set_current_thread_name(thread_name);
            body();
        }).detach();
    } catch (const std::system_error& error) {
        return std::unexpected(std::string(error.what()));
    }
    return {};
}

void UiEcho::post(EngineUiState state) {
    std::call_once(started_, [this] {
        const std::shared_ptr<Slot> slot = slot_;
        if (auto spawned = spawn_([slot] { run(slot); }); !spawned) {
            VOKTA_LOG_WARN(log_target, "engine ui echo thread spawn failed: " + spawned.error());
        }
    });
    {
        const std::lock_guard lock(slot_->mutex);
        slot_->latest = std::move(state);
        slot_->pending = true;
    }
    slot_->wake.notify_one();
}

std::optional<EngineUiState> UiEcho::latest() const {
    const std::lock_guard lock(slot_->mutex);
    return slot_->latest;
}

void UiEcho::discard_pending() {
    const std::lock_guard lock(slot_->mutex);
    slot_->latest.reset();
}

void UiEcho::run(const std::shared_ptr<Slot>& slot) {
    for (;;) {
        std::optional<EngineUiState> copy;
        {
            std::unique_lock lock(slot->mutex);
            slot->wake.wait(lock, [&] { return slot->pending || slot->closed; });
            if (slot->closed) {
                return;
            }
            slot->pending = false;
            copy = slot->latest;
        }
        if (!copy) {
            continue;
        }
        if (auto emitted = slot->emit(to_json(*copy)); !emitted) {
            VOKTA_LOG_DEBUG(log_target, "engine ui echo emit failed: " + emitted.error());
        }
    }
}

namespace ui_echo {

namespace {

// Guards the pointer only; never held while the echo's own lock is taken.
std::mutex process_mutex;
UiEcho* process_echo = nullptr;  // lives as long as the process, like its thread

UiEcho* current() {
    const std::lock_guard lock(process_mutex);
    return process_echo;
}

}  // namespace

void post(const std::shared_ptr<EngineApp>& app, EngineUiState state) {
    UiEcho* echo = nullptr;
    {
        const std::lock_guard lock(process_mutex);
        if (process_echo == nullptr) {
            process_echo = new UiEcho(
                [app](const json::Value& payload) { return app->emit(mapping_window, engine_ui_event, payload); });
        }
        echo = process_echo;
    }
    echo->post(std::move(state));
}

std::optional<EngineUiState> latest() {
    UiEcho* echo = current();
    return echo != nullptr ? echo->latest() : std::nullopt;
}

json::Value latest_json() {
    const std::optional<EngineUiState> state = latest();
    return state ? to_json(*state) : json::Value();
}

void discard_pending() {
    if (UiEcho* echo = current()) {
        echo->discard_pending();
    }
}

}  // namespace ui_echo

}  // namespace vokta::runtime_engine::router
