#include "desktop/input/native_input/native_input.hpp"

#include <atomic>
#include <future>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "common/exception_text.hpp"
#include "common/log/log.hpp"
#include "desktop/input/native_input/log_target.hpp"
#include "desktop/input/native_input/worker_inbox.hpp"
#include "desktop/input/native_input/worker_state.hpp"
#include "desktop/runtime_engine/engine_bridge/engine_input_queue.hpp"
#include "desktop/runtime_engine/engine_bridge/native_target.hpp"
#include "platform/thread_name.hpp"

namespace vokta::native_input {

namespace {

constexpr std::string_view pref_target = "vokta_lib::native_input";

// A clean-up step after a worker failure may meet the same fault again: it is logged, and the
// steps after it still run.
template <class Step>
void clean_up_step(std::uint64_t gen, Step&& step) {
    try {
        step();
    } catch (...) {
        VOKTA_LOG_ERROR(log_target, "native input cleanup failed", {"gen", gen},
                        {"error", common::current_exception_text()});
    }
}

}  // namespace

// Shared by the start path, the worker thread and the slot or detached list.
struct WorkerHandle {
    explicit WorkerHandle(std::uint64_t gen) : generation(gen) {}

    const std::uint64_t generation;
    std::atomic<bool> stop_requested{false};
    WorkerInbox inbox;
    // "" once the worker runs, else why it could not start.
    std::promise<std::string> started;
    // Set by a worker that ended on an exception after it started; its slot then counts as
    // empty until the next start or forced release moves it to the detached list.
    std::atomic<bool> failed{false};

    void stop() {
        stop_requested = true;
        inbox.push(CloseMessage{});
    }
};

NativeInput::NativeInput(runtime_engine::engine_bridge::NativeTarget& target, DesktopFactory desktops,
                         MappingWindowLookup mapping_window, std::chrono::steady_clock::duration start_wait,
                         OverlayFactory overlays)
    : shared_(target),
      desktops_(std::move(desktops)),
      overlays_(std::move(overlays)),
      mapping_window_(std::move(mapping_window)),
      start_wait_(start_wait) {
    shared_.target.set_worker_wake([this] { wake_worker(); });
}

NativeInput::~NativeInput() {
    shared_.target.set_worker_wake({});
    force_release("shutdown");
    const std::scoped_lock slot(slot_mutex_);
    stop_and_join_detached();
}

void NativeInput::stop_and_join_detached() {
    std::vector<Running> detached;
    {
        const std::scoped_lock lock(detached_mutex_);
        detached = std::exchange(detached_, {});
    }
    for (auto& entry : detached) {
        entry.handle->stop();
        if (entry.thread.joinable()) {
            entry.thread.join();
        }
    }
}

std::expected<void, std::string> NativeInput::start(std::chrono::steady_clock::duration wait) {
    if (shared_.probe_holds_raw_input.load()) {
        return std::unexpected(std::string("raw_input_in_use_by_probe"));
    }
    const auto mapping = mapping_window_ ? mapping_window_() : std::nullopt;
    if (!mapping || *mapping == 0) {
        return std::unexpected(std::string("mapping_window_not_open"));
    }
    shared_.mapping_window = *mapping;

    const std::scoped_lock slot(slot_mutex_);
    if (slot_live()) {
        return {};
    }
    detach_slot();
    stop_and_join_detached();
    const std::uint64_t gen = shared_.next_generation.fetch_add(1);
    {
        const std::scoped_lock clip(shared_.clip_mutex);
        shared_.overlay_shown_owner = 0;
        shared_.input_attached_owner = 0;
        shared_.current_generation = gen;
    }
    auto handle = std::make_shared<WorkerHandle>(gen);
    auto report = handle->started.get_future();
    Running running{handle, {}};
    try {
        running.thread = std::thread([this, handle] { run_worker(handle); });
    } catch (const std::system_error& e) {
        return std::unexpected(fmt::format("native_input_thread_failed: {}", e.what()));
    }
    if (report.wait_for(wait) != std::future_status::ready) {
        handle->stop();
        const std::scoped_lock lock(detached_mutex_);
        detached_.push_back(std::move(running));
        return std::unexpected(std::string("native_input_start_timeout"));
    }
    std::string error;
    try {
        error = report.get();
    } catch (const std::future_error&) {
        error = "native_input_thread_ended";
    }
    if (!error.empty()) {
        running.thread.join();
        const std::scoped_lock lock(shared_.spec_mutex);
        shared_.spec.last_error = error;
        return std::unexpected(error);
    }
    slot_ = std::move(running);
    VOKTA_LOG_INFO(log_target, "native input thread started", {"gen", gen});
    return {};
}

void NativeInput::run_worker(const std::shared_ptr<WorkerHandle>& handle) {
    const std::uint64_t gen = handle->generation;
    (void)platform::set_current_thread_name(fmt::format("vokta-native-input-{}", gen));
    // Out here so that a failure can still undo what they hold; the overlay windows outlive the
    // state that draws on them.
    std::shared_ptr<platform::InputDesktop> desktop;
    std::unique_ptr<platform::OverlayWindows> overlay_windows;
    std::optional<WorkerState> state;
    bool reported = false;
    std::optional<std::string> failure;
    try {
        if (!open_worker(*handle, desktop, overlay_windows, state)) {
            return;
        }
        handle->started.set_value("");
        reported = true;
        serve(*handle, *state);
    } catch (...) {
        failure = common::current_exception_text();
        VOKTA_LOG_ERROR(log_target, "native input worker failed", {"gen", gen}, {"error", *failure});
    }
    if (failure && state) {
        clean_up_step(gen, [&] { state->release_capture(); });
    }
    clean_up_step(gen, [&] {
        if (state) {
            state->exit_cleanup();
        } else if (desktop) {
            release_keyboard(gen, *desktop);
        }
    });
    {
        const std::scoped_lock clip(shared_.clip_mutex);
        if (desktop && shared_.desktop == desktop) {
            shared_.desktop.reset();
        }
    }
    if (failure) {
        const std::string error = fmt::format("native_input_thread_failed: {}", *failure);
        if (!reported) {
            handle->started.set_value(error);
            return;
        }
        const std::scoped_lock lock(shared_.spec_mutex);
        shared_.spec.last_error = error;
    }
    VOKTA_LOG_INFO(log_target, "native input thread exited", {"gen", gen});
    if (failure) {
        handle->failed = true;
    }
}

bool NativeInput::open_worker(WorkerHandle& handle, std::shared_ptr<platform::InputDesktop>& desktop,
                              std::unique_ptr<platform::OverlayWindows>& overlay_windows,
                              std::optional<WorkerState>& state) {
    const std::uint64_t gen = handle.generation;
    auto opened = desktops_(handle.inbox);
    if (!opened) {
        handle.started.set_value(fmt::format("native_input_window_failed: {}", opened.error().text));
        return false;
    }
    desktop = std::move(*opened);
    if (handle.stop_requested.load()) {
        handle.started.set_value("native_input_stopped");
        return false;
    }
    if (auto registered = desktop->register_input(platform::RawInputUsage::keyboard, false, 0); !registered) {
        handle.started.set_value(fmt::format("register_raw_input_failed(usage=0x6): {}", registered.error().text));
        return false;
    }
    {
        const std::scoped_lock clip(shared_.clip_mutex);
        shared_.keyboard_owner = gen;
        if (shared_.current_generation.load() == gen) {
            shared_.desktop = desktop;
        }
    }
    {
        // The backend reports foreground changes itself, as a hook would.
        const std::scoped_lock lock(shared_.spec_mutex);
        shared_.spec.foreground_hook = true;
    }
    // Without an overlay the capture still works; only its two measures are missing.
    if (overlays_) {
        if (auto windows = overlays_(); windows) {
            overlay_windows = std::move(*windows);
        } else {
            VOKTA_LOG_WARN(log_target, fmt::format("native input capture overlay failed: {}", windows.error().text));
        }
    }
    state.emplace(shared_, desktop, gen, handle.stop_requested, overlay_windows.get());
    return true;
}

void NativeInput::serve(WorkerHandle& handle, WorkerState& state) {
    auto next_tick = std::chrono::steady_clock::now() + timer_period;
    for (;;) {
        auto message = handle.inbox.pop(next_tick);
        if (!message) {
            state.on_timer();
            next_tick = std::max(next_tick + timer_period, std::chrono::steady_clock::now());
            continue;
        }
        if (std::holds_alternative<CloseMessage>(*message)) {
            return;
        }
        if (std::holds_alternative<WakeMessage>(*message)) {
            state.on_wake();
        } else {
            state.on_raw_input(std::get<platform::RawInputMessage>(*message), std::chrono::steady_clock::now());
        }
    }
}

void NativeInput::release_keyboard(std::uint64_t gen, platform::InputDesktop& desktop) {
    const std::scoped_lock clip(shared_.clip_mutex);
    auto owner = gen;
    if (shared_.keyboard_owner.compare_exchange_strong(owner, 0)) {
        desktop.unregister_input(platform::RawInputUsage::keyboard);
    }
}

void NativeInput::force_release(std::string_view reason) {
    {
        const std::scoped_lock slot(slot_mutex_);
        detach_slot();
    }
    {
        const std::scoped_lock clip(shared_.clip_mutex);
        shared_.current_generation = 0;
        const auto desktop = std::exchange(shared_.desktop, nullptr);
        if (shared_.mouse_owner.exchange(0) != 0 && desktop) {
            desktop->unregister_input(platform::RawInputUsage::mouse);
        }
        if (shared_.keyboard_owner.exchange(0) != 0 && desktop) {
            desktop->unregister_input(platform::RawInputUsage::keyboard);
        }
        if (desktop) {
            if (const auto freed = desktop->confine_cursor(std::nullopt, shared_.mapping_window.load()); !freed) {
                VOKTA_LOG_WARN(log_target, fmt::format("native input ClipCursor(None) failed: {}", freed.error().text));
            }
        }
    }
    std::shared_ptr<runtime_engine::engine_bridge::EngineInputQueue> dropped;
    {
        const std::scoped_lock lock(shared_.spec_mutex);
        dropped = shared_.target.with_state([](auto& state) {
            state.capture_spec.reset();
            return std::exchange(state.queue, nullptr);
        });
        shared_.spec.wanted = false;
        shared_.spec.captured = false;
        shared_.spec.mode = mode_none;
    }
    shared_.mapping_window = 0;
    VOKTA_LOG_INFO(log_target, "native input force-released", {"reason", reason});
}

void NativeInput::detach_slot() {
    if (!slot_) {
        return;
    }
    slot_->handle->stop();
    const std::scoped_lock lock(detached_mutex_);
    detached_.push_back(std::move(*slot_));
    slot_.reset();
}

bool NativeInput::slot_live() const { return slot_ && !slot_->handle->failed.load(); }

void NativeInput::wake_worker() {
    const std::scoped_lock slot(slot_mutex_);
    if (slot_live()) {
        slot_->handle->inbox.push(WakeMessage{});
    }
}

std::uint64_t store_capture_spec(SharedState& shared, std::uint64_t session,
                                 const runtime_engine::engine_bridge::NativeCaptureSpec& spec) {
    const std::scoped_lock lock(shared.spec_mutex);
    const std::uint64_t revision = ++shared.spec.revision_counter;
    shared.spec.spec_owner = session;
    shared.spec.requested_revision = revision;
    shared.target.with_state([&spec](auto& state) { state.capture_spec = spec; });
    return revision;
}

std::uint64_t NativeInput::set_capture_spec(std::uint64_t session,
                                            const runtime_engine::engine_bridge::NativeCaptureSpec& spec) {
    const std::uint64_t revision = store_capture_spec(shared_, session, spec);
    wake_worker();
    return revision;
}

void NativeInput::set_overlay_enabled(bool enabled) {
    if (shared_.capture_overlay.exchange(enabled) != enabled) {
        VOKTA_LOG_INFO(pref_target, "native input capture overlay preference changed", {"enabled", enabled});
    }
    wake_worker();
}

void NativeInput::set_accept_coalesced(bool accept) {
    if (shared_.accept_coalesced.exchange(accept) != accept) {
        VOKTA_LOG_INFO(pref_target, "native input raw-input coalescing preference changed", {"accept", accept});
    }
    wake_worker();
}

std::expected<void, std::string> NativeInput::request_capture() {
    {
        const std::scoped_lock slot(slot_mutex_);
        if (!slot_live()) {
            return std::unexpected(std::string("native_input_not_running"));
        }
    }
    {
        const std::scoped_lock lock(shared_.spec_mutex);
        shared_.spec.wanted = true;
    }
    wake_worker();
    return {};
}

NativeInputStatus NativeInput::status() {
    NativeInputStatus status;
    {
        const std::scoped_lock slot(slot_mutex_);
        status.running = slot_live();
        status.worker_gen = status.running ? slot_->handle->generation : 0;
    }
    {
        const std::scoped_lock lock(detached_mutex_);
        status.detached_workers = detached_.size();
    }
    {
        const std::scoped_lock lock(shared_.spec_mutex);
        const auto& spec = shared_.spec;
        const auto [session, has_spec] = shared_.target.with_state([](auto& state) {
            return std::pair{state.queue ? std::optional(state.owner) : std::nullopt, state.capture_spec.has_value()};
        });
        status.session = session;
        status.foreground = spec.foreground;
        status.wanted = spec.wanted;
        status.captured = spec.captured;
        if (spec.captured && spec.mode != mode_none) {
            status.mode = spec.mode == 1 ? "state2" : "state1";
        }
        status.applied_revision = spec.applied_revision;
        status.requested_revision = has_spec ? spec.requested_revision : 0;
        status.foreground_hook = spec.foreground_hook;
        status.last_error = spec.last_error;
    }
    const auto gen = shared_.current_generation.load();
    status.keyboard_owner_gen = shared_.keyboard_owner.load();
    status.mouse_owner_gen = shared_.mouse_owner.load();
    status.accept_coalesced = shared_.accept_coalesced.load();
    status.input_attached = gen != 0 && shared_.input_attached_owner.load() == gen;
    status.capture_overlay = shared_.capture_overlay.load();
    status.overlay_shown = gen != 0 && shared_.overlay_shown_owner.load() == gen;
    return status;
}

}  // namespace vokta::native_input
