#include "desktop/input/mapping_capture/mapping_native_capture.hpp"

#include <utility>
#include <fmt/format.h>

#include "common/log/log.hpp"
#include "desktop/input/mapping_capture/clip_control.hpp"
#include "desktop/input/mapping_capture/flush_loop.hpp"
#include "desktop/input/mapping_capture/log_target.hpp"
#include "desktop/input/native_input/capture_geometry.hpp"
#include "platform/window_shell/shell.hpp"

namespace vokta::mapping_capture {

namespace {

constexpr std::string_view mapping_label = "mapping";

std::vector<std::int64_t> corners(const platform::ScreenRect& rect) {
    return {rect.left, rect.top, rect.right, rect.bottom};
}

}  // namespace

MappingNativeCapture::MappingNativeCapture(CaptureServices services, std::shared_ptr<const RawInputUsers> users)
    : services_(std::move(services)), users_(std::move(users)) {
    shared_.timing.instants.reserve(max_sample_instants);
}

MappingNativeCapture::~MappingNativeCapture() { stop(); }

platform::Result<std::shared_ptr<platform::InputDesktop>> MappingNativeCapture::control_desktop() {
    const std::scoped_lock lock(control_mutex_);
    if (!control_) {
        if (!services_.desktops) {
            return std::unexpected(platform::Error{0, "no window system"});
        }
        auto opened = services_.desktops(no_input_);
        if (!opened) {
            return std::unexpected(opened.error());
        }
        control_ = std::move(*opened);
    }
    return control_;
}

std::shared_ptr<platform::InputDesktop> MappingNativeCapture::opened_control_desktop() {
    const std::scoped_lock lock(control_mutex_);
    return control_;
}

std::expected<void, std::string> MappingNativeCapture::start(platform::window_shell::AppHandle& app,
                                                             const NativeCaptureStartArgs& args) {
    if (users_) {
        if (const auto refused = users_->refusal(RawInputUser::mapping_capture)) {
            return std::unexpected(std::string(*refused));
        }
    }
    const auto mode = start_mode(args.mode);
    if (!mode) {
        return std::unexpected(fmt::format("native_capture_bad_mode: {}", args.mode));
    }
    platform::window_shell::AppHandle* unset = nullptr;
    shared_.app.compare_exchange_strong(unset, &app);
    if (!app.has_window(mapping_label)) {
        return std::unexpected(std::string("mapping_window_not_open"));
    }
    const auto window = app.native_window(mapping_label);
    if (!window) {
        return std::unexpected(fmt::format("native_capture_hwnd_failed: {}", window.error().text));
    }
    auto opened = control_desktop();
    if (!opened) {
        return std::unexpected(fmt::format("native_capture_hwnd_failed: {}", opened.error().text));
    }
    const std::shared_ptr<platform::InputDesktop> desktop = std::move(*opened);

    const std::scoped_lock running_lock(running_mutex_);
    reap_detached_workers();
    join_retired_flush_threads();
    shared_.mapping_window = *window;
    const std::uint32_t hz = clamp_flush_hz(args.flush_hz);
    shared_.flush_hz = hz;
    shared_.motion_to_webview = args.motion_to_webview;
    {
        const std::uint32_t dpi = desktop->dpi_for_window(*window);
        const std::scoped_lock spec(shared_.spec_mutex);
        if (args.clip) {
            const runtime_engine::engine_bridge::ClipRect given{args.clip->x, args.clip->y, args.clip->width,
                                                                args.clip->height};
            shared_.stored_rect = {true, native_input::to_device_independent(given, dpi)};
        } else {
            shared_.stored_rect = {};
        }
    }

    if (running_ && shared_.active.load()) {
        switch_mode(*running_, *mode, *desktop);
        return {};
    }

    shared_.counters.reset();
    shared_.sums.reset();
    shared_.mode = *mode;
    shared_.active = true;
    if (const auto clip = expected_clip(shared_, *desktop)) {
        apply_clip(shared_, *desktop, *clip);
    }

    Running running{std::make_shared<std::atomic<bool>>(false), {}, std::nullopt};
    if (*mode == CaptureMode::state2) {
        auto worker = spawn_worker();
        if (!worker) {
            roll_back_start(running, *desktop);
            return std::unexpected(worker.error());
        }
        running.worker = std::move(*worker);
    }
    auto flush = spawn_thread(services_, "mapping-native-flush",
                              [this, desktop, stop = running.flush_stop, begin = services_.monotonic->now()] {
                                  try {
                                      FlushLoop loop(shared_, services_, desktop, begin);
                                      loop.run(*stop);
                                  } catch (const std::exception& e) {
                                      VOKTA_LOG_WARN(log_target,
                                                     fmt::format("native-capture flush thread failed: {}", e.what()));
                                  }
                              });
    if (!flush) {
        roll_back_start(running, *desktop);
        return std::unexpected(fmt::format("native_capture_thread_spawn_failed: {}", flush.error()));
    }
    running.flush = std::move(*flush);
    if (running_) {
        retire(std::exchange(*running_, {}));
    }
    running_ = std::move(running);
    VOKTA_LOG_INFO(log_target, "native-capture started", {"mode", mode_text(*mode)}, {"flush_hz", hz});
    return {};
}

// A start that fails after taking the capture gives everything back before it answers, so no
// worker outlives it and the follow-up stop finds nothing left to undo.
void MappingNativeCapture::roll_back_start(Running& running, platform::InputDesktop& desktop) {
    shared_.active = false;
    shared_.mode = CaptureMode::off;
    if (running.worker) {
        stop_and_join(*running.worker);
        running.worker.reset();
    }
    sweep_registration("start-failed");
    release_clip(shared_, desktop);
}

std::expected<MappingNativeCapture::Worker, std::string> MappingNativeCapture::spawn_worker() {
    const std::uint64_t gen = shared_.next_generation.fetch_add(1);
    auto worker = std::make_shared<RawInputWorker>(gen);
    auto thread = spawn_thread(services_, fmt::format("mapping-native-rawinput-{}", gen),
                               [this, worker] { worker->run(shared_, services_); });
    if (!thread) {
        return std::unexpected(fmt::format("native_capture_rawinput_thread_failed: {}", thread.error()));
    }
    return Worker{std::move(worker), std::move(*thread)};
}

void MappingNativeCapture::stop_and_join(Worker& worker) {
    worker.worker->stop();
    if (worker.thread.joinable()) {
        worker.thread.join();
    }
}

void MappingNativeCapture::switch_mode(Running& running, CaptureMode mode, platform::InputDesktop& desktop) {
    const CaptureMode previous = shared_.mode.exchange(mode);
    if (mode != previous) {
        shared_.sums.reset();
        if (mode != CaptureMode::state2) {
            if (running.worker) {
                stop_and_join(*running.worker);
                running.worker.reset();
            }
            sweep_registration("mode-switch-sweep");
        } else if (!running.worker) {
            if (auto worker = spawn_worker()) {
                running.worker = std::move(*worker);
            } else {
                VOKTA_LOG_WARN(log_target,
                               fmt::format("native-capture rawinput thread spawn failed: {}", worker.error()));
            }
        }
        VOKTA_LOG_INFO(log_target, "native-capture mode switched", {"mode", mode == CaptureMode::state2 ? 2 : 1});
    }
    if (const auto clip = expected_clip(shared_, desktop)) {
        apply_clip(shared_, desktop, *clip);
    }
    if (previous == CaptureMode::state2 && mode == CaptureMode::state1 && shared_.expected_clip.valid()) {
        place_cursor(desktop);
    }
}

// Back to a visible cursor: where the engine last had its pointer, else the centre.
void MappingNativeCapture::place_cursor(platform::InputDesktop& desktop) {
    const auto pointer = services_.take_pointer_position ? services_.take_pointer_position() : std::nullopt;
    const double px = pointer ? pointer->x / 1000.0 : 50.0;
    const double py = pointer ? pointer->y / 1000.0 : 50.0;
    (void)desktop.set_cursor_position(native_input::park_point(shared_.expected_clip.load(), px, py));
}

void MappingNativeCapture::sweep_registration(std::string_view source) {
    if (const std::uint64_t owner = shared_.registration_owner.exchange(0); owner != 0) {
        unregister_raw_input(shared_, source, owner);
    }
}

void MappingNativeCapture::release_confinement() {
    if (const auto desktop = opened_control_desktop()) {
        release_clip(shared_, *desktop);
    } else {
        shared_.expected_clip.store({});
    }
}

void MappingNativeCapture::stop() {
    shared_.active = false;
    shared_.mode = CaptureMode::off;
    std::optional<Running> taken;
    {
        const std::scoped_lock lock(running_mutex_);
        taken = std::exchange(running_, std::nullopt);
    }
    if (taken) {
        *taken->flush_stop = true;
        if (taken->worker) {
            stop_and_join(*taken->worker);
        }
        if (taken->flush.joinable()) {
            taken->flush.join();
        }
    }
    reap_detached_workers();
    join_retired_flush_threads();
    sweep_registration("stop-sweep");
    release_confinement();
    if (taken) {
        VOKTA_LOG_INFO(log_target, "native-capture stopped");
    }
}

void MappingNativeCapture::retire(Running running) {
    *running.flush_stop = true;
    if (running.flush.joinable()) {
        const std::scoped_lock lock(retired_mutex_);
        retired_flush_.push_back(std::move(running.flush));
    }
    if (running.worker) {
        running.worker->worker->stop();
        const std::scoped_lock lock(detached_mutex_);
        detached_.push_back(std::move(*running.worker));
    }
}

void MappingNativeCapture::force_release(std::string_view reason) {
    shared_.active = false;
    shared_.mode = CaptureMode::off;
    {
        const std::scoped_lock lock(running_mutex_);
        if (running_) {
            retire(std::exchange(*running_, {}));
            running_.reset();
        }
    }
    sweep_registration("force-release");
    release_confinement();
    shared_.mapping_window = 0;
    {
        const std::scoped_lock lock(shared_.force_release_mutex);
        shared_.last_force_release = std::string(reason);
    }
    VOKTA_LOG_INFO(log_target, "native-capture force-released", {"reason", reason});
}

void MappingNativeCapture::reap_detached_workers() {
    std::vector<Worker> detached;
    {
        const std::scoped_lock lock(detached_mutex_);
        detached = std::exchange(detached_, {});
    }
    for (auto& entry : detached) {
        stop_and_join(entry);
        const std::uint64_t gen = entry.worker->generation();
        if (entry.worker->panicked()) {
            VOKTA_LOG_WARN(log_target, "native-capture detached raw-input worker panicked", {"gen", gen});
        } else {
            VOKTA_LOG_INFO(log_target, "native-capture reaped detached raw-input worker", {"gen", gen});
        }
    }
}

void MappingNativeCapture::join_retired_flush_threads() {
    std::vector<std::thread> retired;
    {
        const std::scoped_lock lock(retired_mutex_);
        retired = std::exchange(retired_flush_, {});
    }
    for (auto& thread : retired) {
        thread.join();
    }
}

NativeCaptureStatus MappingNativeCapture::status() {
    NativeCaptureStatus status;
    status.active = shared_.active.load();
    status.mode = std::string(mode_text(shared_.mode.load()));
    if (const auto desktop = opened_control_desktop()) {
        if (auto actual = desktop->current_confinement(); actual && *actual) {
            status.clip_actual = corners(**actual);
        }
    }
    {
        const std::scoped_lock lock(running_mutex_);
        status.raw_gen = running_ && running_->worker ? running_->worker->worker->generation() : 0;
    }
    {
        const std::scoped_lock lock(detached_mutex_);
        status.detached_raw_workers = detached_.size();
    }
    const auto& counters = shared_.counters;
    status.wm_input_total = counters.wm_input_total.load();
    status.rel_samples = counters.rel_samples.load();
    status.abs_samples_dropped = counters.abs_samples_dropped.load();
    status.flush_emits = counters.flush_emits.load();
    status.emit_errors = counters.emit_errors.load();
    status.warps = counters.warps.load();
    status.reclips = counters.reclips.load();
    status.raw_reg_owner_gen = shared_.registration_owner.load();
    if (shared_.expected_clip.valid()) {
        status.clip_expected = corners(shared_.expected_clip.load());
    }
    const std::scoped_lock unregister(shared_.last_unregister_mutex);
    const std::scoped_lock released(shared_.force_release_mutex);
    status.last_unregister = shared_.last_unregister;
    status.last_force_release = shared_.last_force_release;
    return status;
}

}  // namespace vokta::mapping_capture
