#include "desktop/input/input_probe/native_capture_probe.hpp"
#include "desktop/input/input_probe/probe_modes.hpp"

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <system_error>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "common/json/decode.hpp"
#include "common/log/log.hpp"
#include "desktop/input/native_input/capture_geometry.hpp"
#include "platform/thread_name.hpp"
#include "platform/timer_period.hpp"

namespace vokta::input_probe {

namespace {

constexpr std::int64_t no_flush_start = std::numeric_limits<std::int64_t>::min();
constexpr auto reclip_interval = std::chrono::milliseconds(50);
constexpr auto heartbeat_interval = std::chrono::seconds(2);

std::string mode_text(std::uint8_t mode) {
    switch (mode) {
        case mode_state1: return "state1";
        case mode_state2: return "state2";
        default: return "off";
    }
}

std::vector<std::int64_t> corners(const platform::ScreenRect& rect) {
    return {rect.left, rect.top, rect.right, rect.bottom};
}

std::int64_t ticks_of(Instant instant) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(instant.time_since_epoch()).count();
}

double seconds_between(Instant from, Instant to) { return std::chrono::duration<double>(to - from).count(); }

std::uint64_t whole_us(Span span) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(span).count();
    return us > 0 ? static_cast<std::uint64_t>(us) : 0;
}

double wall_ms(const platform::WallClock& clock) {
    const auto since = clock.now().time_since_epoch();
    const double ms = std::chrono::duration<double, std::milli>(since).count();
    return ms > 0.0 ? ms : 0.0;
}

void raise_max(std::atomic<std::uint64_t>& max, std::uint64_t value) {
    std::uint64_t seen = max.load();
    while (value > seen && !max.compare_exchange_weak(seen, value)) {
    }
}

}  // namespace

ThreadSpawner plain_thread_spawner() {
    return [](std::string name, std::function<void()> body) {
        return std::thread([name = std::move(name), body = std::move(body)] {
            (void)platform::set_current_thread_name(name);
            body();
        });
    };
}

// The stop flag of one run and the close request of its raw-input thread (sticky, so a close
// posted before the thread waits still ends it).
struct NativeCaptureProbe::RunControl {
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable closed;
    bool close_posted = false;

    void post_close() {
        {
            const std::scoped_lock lock(mutex);
            close_posted = true;
        }
        closed.notify_all();
    }

    void wait_close() {
        std::unique_lock lock(mutex);
        closed.wait(lock, [this] { return close_posted; });
    }
};

struct NativeCaptureProbe::Running {
    std::shared_ptr<RunControl> control;
    std::thread raw_input;
    std::thread flush;

    void end_and_join() {
        control->stop = true;
        control->post_close();
        for (auto* thread : {&raw_input, &flush}) {
            if (thread->joinable()) {
                thread->join();
            }
        }
    }
};

class NativeCaptureProbe::Sink final : public platform::RawInputSink {
public:
    explicit Sink(NativeCaptureProbe& probe) : probe_(probe) {}
    void post(platform::RawInputMessage message) override { probe_.on_raw_input(message); }

private:
    NativeCaptureProbe& probe_;
};

struct NativeCaptureProbe::TickOutcome {
    bool motion = false;
    bool emitted = false;
    std::uint64_t emit_us = 0;
};

NativeCaptureProbe::NativeCaptureProbe(ProbeParts parts)
    : host_(std::move(parts.host)),
      desktops_(std::move(parts.desktops)),
      users_(std::move(parts.users)),
      wall_clock_(parts.wall_clock != nullptr ? *parts.wall_clock : platform::system_wall_clock()),
      pacer_(parts.pacer ? std::move(parts.pacer) : precise_flush_pacer()),
      spawn_(parts.spawn ? std::move(parts.spawn) : plain_thread_spawner()),
      on_active_change_(std::move(parts.on_active_change)),
      sink_(std::make_unique<Sink>(*this)),
      flush_start_ns_(no_flush_start) {
    if (users_) {
        users_->set_query(mapping_capture::RawInputUser::probe, [this] { return active(); });
    }
}

NativeCaptureProbe::~NativeCaptureProbe() {
    if (users_) {
        users_->set_query(mapping_capture::RawInputUser::probe, {});
    }
    {
        const std::scoped_lock control(control_mutex_);
        (void)stop_locked();
    }
    const std::scoped_lock lock(desktop_mutex_);
    desktop_.reset();
}

void NativeCaptureProbe::set_active(bool active) {
    active_ = active;
    if (on_active_change_) {
        on_active_change_(active);
    }
}

std::shared_ptr<platform::InputDesktop> NativeCaptureProbe::desktop() {
    const std::scoped_lock lock(desktop_mutex_);
    return desktop_;
}

std::expected<std::shared_ptr<platform::InputDesktop>, std::string> NativeCaptureProbe::open_desktop() {
    const std::scoped_lock lock(desktop_mutex_);
    if (!desktop_) {
        if (!desktops_) {
            return std::unexpected(std::string("no input desktop"));
        }
        auto opened = desktops_(*sink_);
        if (!opened) {
            return std::unexpected(opened.error().text);
        }
        desktop_ = std::move(*opened);
    }
    return desktop_;
}

std::expected<ProbeStats, std::string> NativeCaptureProbe::start(const ProbeStartArgs& args) {
    if (users_) {
        if (const auto refused = users_->refusal(mapping_capture::RawInputUser::probe)) {
            return std::unexpected(std::string(*refused));
        }
    }
    std::uint8_t mode = mode_off;
    if (args.mode == "state1") {
        if (!args.clip) {
            return std::unexpected(std::string("probe_state1_needs_clip"));
        }
        mode = mode_state1;
    } else if (args.mode == "state2") {
        mode = mode_state2;
    } else {
        return std::unexpected("probe_bad_mode: " + args.mode);
    }
    const std::uint32_t hz = clamp_flush_hz(args.flush_hz);

    const std::scoped_lock control(control_mutex_);
    bool running = false;
    {
        const std::scoped_lock lock(running_mutex_);
        running = running_ != nullptr;
    }
    if (running || active_.load()) {
        (void)stop_locked();
    }

    auto window = host_->probe_window();
    if (!window) {
        return std::unexpected(std::string("probe_window_not_open"));
    }
    if (!*window) {
        return std::unexpected("probe_hwnd_failed: " + window->error().text);
    }
    auto opened = open_desktop();
    if (!opened) {
        return std::unexpected("probe_hwnd_failed: " + opened.error());
    }
    const std::shared_ptr<platform::InputDesktop> desk = std::move(*opened);
    const platform::WindowId id = **window;

    window_ = id;
    {
        const std::scoped_lock lock(spec_mutex_);
        rect_.reset();
        if (args.clip) {
            const auto di = native_input::to_device_independent(
                {args.clip->x, args.clip->y, args.clip->width, args.clip->height}, desk->dpi_for_window(id));
            rect_ = CssRect{di.x, di.y, di.width, di.height};
        }
    }
    for (auto* counter : {&flush_ticks_, &rel_samples_, &abs_samples_dropped_, &emit_errors_, &flush_emits_,
                          &wm_input_total_, &warps_, &reclips_, &pending_, &emit_us_total_, &emit_us_max_}) {
        *counter = 0;
    }
    dx_sum_ = 0;
    dy_sum_ = 0;
    emit_ = !args.count_only;
    mode_ = mode;
    set_active(true);

    if (const auto clip = expected_clip(*desk)) {
        apply_clip(*desk, *clip);
    }

    auto record = std::make_unique<Running>();
    record->control = std::make_shared<RunControl>();
    const auto run = record->control;
    // A start that fails here undoes everything it set up before it answers.
    const auto fail = [&](std::string_view prefix, const std::system_error& error) {
        record->end_and_join();
        set_active(false);
        mode_ = mode_off;
        unregister_raw_input();
        free_confinement();
        flush_start_ns_ = no_flush_start;
        return std::unexpected(fmt::format("{}{}", prefix, error.what()));
    };
    if (mode == mode_state2) {
        try {
            record->raw_input = spawn_("native-probe-rawinput", [this, run, desk] { raw_input_thread(run, desk); });
        } catch (const std::system_error& e) {
            return fail("probe_rawinput_thread_failed: ", e);
        }
    }
    flush_start_ns_ = ticks_of(pacer_->clock().now());
    try {
        record->flush = spawn_("native-probe-flush", [this, run, desk, hz] { flush_loop(run, desk, hz); });
    } catch (const std::system_error& e) {
        return fail("probe_thread_spawn_failed: ", e);
    }
    {
        const std::scoped_lock lock(running_mutex_);
        running_ = std::move(record);
    }
    VOKTA_LOG_INFO(win_target, "native-capture probe started", {"mode", mode_text(mode)}, {"flush_hz", hz},
                   {"count_only", args.count_only});
    return stats();
}

ProbeStats NativeCaptureProbe::stop() {
    const std::scoped_lock control(control_mutex_);
    return stop_locked();
}

ProbeStats NativeCaptureProbe::stop_locked() {
    set_active(false);
    mode_ = mode_off;
    std::unique_ptr<Running> record;
    {
        const std::scoped_lock lock(running_mutex_);
        record = std::move(running_);
    }
    if (record) {
        record->end_and_join();
    }
    unregister_raw_input();
    free_confinement();
    flush_start_ns_ = no_flush_start;
    VOKTA_LOG_INFO(win_target, "native-capture probe stopped");
    return stats();
}

void NativeCaptureProbe::force_release() {
    set_active(false);
    mode_ = mode_off;
    {
        const std::scoped_lock lock(running_mutex_);
        if (running_) {
            running_->control->stop = true;
            running_->control->post_close();
        }
    }
    unregister_raw_input();
    free_confinement();
    flush_start_ns_ = no_flush_start;
    window_ = 0;
    VOKTA_LOG_INFO(win_target, "native-capture probe force-released");
}

void NativeCaptureProbe::unregister_raw_input() {
    if (!registered_.exchange(false)) {
        return;
    }
    if (const auto desk = desktop()) {
        desk->unregister_input(platform::RawInputUsage::mouse);
    }
}

void NativeCaptureProbe::on_raw_input(const platform::RawInputMessage& message) {
    const auto* mouse = std::get_if<platform::RawMousePacket>(&message.body);
    // Raw input is registered in "state2" only, so only then can packets arrive.
    if (mouse == nullptr || !active_.load(std::memory_order_relaxed) ||
        mode_.load(std::memory_order_relaxed) != mode_state2) {
        return;
    }
    ++wm_input_total_;
    if ((mouse->flags & platform::RawMousePacket::move_absolute) != 0) {
        ++abs_samples_dropped_;
        return;
    }
    // The batch's sums before the total, so a packet the total counts is in the coming batch.
    dx_sum_ += mouse->dx;
    dy_sum_ += mouse->dy;
    ++pending_;
    ++rel_samples_;
}

void NativeCaptureProbe::raw_input_thread(const std::shared_ptr<RunControl>& control,
                                          std::shared_ptr<platform::InputDesktop> desk) {
    if (auto registered = desk->register_input(platform::RawInputUsage::mouse, true, window_.load()); !registered) {
        VOKTA_LOG_WARN(win_target, "register_raw_input_failed: " + registered.error().text);
        unregister_raw_input();
        return;
    }
    registered_ = true;
    VOKTA_LOG_INFO(win_target, "probe raw-input window + registration up",
                   {"hwnd", static_cast<std::int64_t>(window_.load())});
    control->wait_close();
    unregister_raw_input();
    VOKTA_LOG_INFO(win_target, "probe raw-input window closed");
}

void NativeCaptureProbe::flush_loop(const std::shared_ptr<RunControl>& control,
                                    std::shared_ptr<platform::InputDesktop> desk, std::uint32_t hz) {
    const bool lease = platform::begin_timer_period_1ms();
    const auto& clock = pacer_->clock();
    const Span period = flush_period(hz);
    const Instant started = clock.now();
    Instant deadline = started;
    Instant last_reclip = started;
    std::uint32_t seq = 0;

    // The heartbeat window: since the previous heartbeat (the first: since the thread started).
    Instant beat_since = started;
    std::uint64_t beat_ticks = 0;
    std::uint64_t beat_emits = 0;
    std::uint64_t beat_us_total = 0;
    std::uint64_t beat_us_max = 0;

    while (!control->stop.load()) {
        const Instant before = clock.now();
        if (before < deadline) {
            pacer_->wait_until(deadline, control->stop);
            if (control->stop.load()) {
                break;
            }
        } else {
            deadline = effective_deadline(deadline, before, period);
        }
        deadline += period;
        const Instant now = clock.now();
        if (now - last_reclip >= reclip_interval) {
            last_reclip = now;
            reclip_check(*desk);
        }
        const TickOutcome tick = flush_tick(*desk, seq);
        ++beat_ticks;
        if (tick.emitted) {
            ++beat_emits;
            beat_us_total += tick.emit_us;
            beat_us_max = std::max(beat_us_max, tick.emit_us);
        }
        if (tick.motion && now - beat_since >= heartbeat_interval) {
            const double window_s = seconds_between(beat_since, now);
            VOKTA_LOG_INFO(win_target, "probe flush heartbeat", {"t_s", seconds_between(started, now)},
                           {"emits", beat_emits}, {"emit_us_avg", beat_emits == 0 ? 0 : beat_us_total / beat_emits},
                           {"emit_us_max", beat_us_max},
                           {"tick_hz", window_s > 0.0 ? static_cast<double>(beat_ticks) / window_s : 0.0});
            beat_since = now;
            beat_ticks = 0;
            beat_emits = 0;
            beat_us_total = 0;
            beat_us_max = 0;
        }
    }
    if (lease) {
        platform::end_timer_period_1ms();
    }
}

NativeCaptureProbe::TickOutcome NativeCaptureProbe::flush_tick(platform::InputDesktop& desk, std::uint32_t& seq) {
    ++flush_ticks_;
    if (mode_.load() == mode_state2) {
        edge_warp(desk);
    }
    const std::int64_t dx = dx_sum_.exchange(0);
    const std::int64_t dy = dy_sum_.exchange(0);
    const std::uint64_t samples = pending_.exchange(0);
    TickOutcome outcome;
    if (dx == 0 && dy == 0 && samples == 0) {
        return outcome;
    }
    outcome.motion = true;
    ++seq;
    if (!emit_.load()) {
        return outcome;
    }
    const ProbeMotionBatch batch{
        seq, dx, dy, samples, wall_ms(wall_clock_), wm_input_total_.load(), abs_samples_dropped_.load(), warps_.load()};
    const auto& clock = pacer_->clock();
    const Instant before = clock.now();
    const auto sent = host_->emit_motion(json::encode_text(batch));
    outcome.emit_us = whole_us(clock.now() - before);
    emit_us_total_ += outcome.emit_us;
    raise_max(emit_us_max_, outcome.emit_us);
    if (sent) {
        ++flush_emits_;
        outcome.emitted = true;
    } else {
        ++emit_errors_;
    }
    return outcome;
}

ProbeStats NativeCaptureProbe::stats() {
    ProbeStats out;
    out.active = active_.load();
    out.mode = mode_text(mode_.load());
    out.wm_input_total = wm_input_total_.load();
    out.rel_samples = rel_samples_.load();
    out.abs_samples_dropped = abs_samples_dropped_.load();
    out.flush_ticks = flush_ticks_.load();
    out.flush_emits = flush_emits_.load();
    out.emit_errors = emit_errors_.load();
    if (const std::int64_t start_ns = flush_start_ns_.load(); start_ns != no_flush_start) {
        const double secs = static_cast<double>(ticks_of(pacer_->clock().now()) - start_ns) / 1e9;
        out.achieved_hz = secs > 0.0 ? static_cast<double>(out.flush_ticks) / secs : 0.0;
    }
    out.emit_us_max = emit_us_max_.load();
    out.emit_us_avg = out.flush_emits == 0 ? 0 : emit_us_total_.load() / out.flush_emits;
    out.warps = warps_.load();
    out.reclips = reclips_.load();
    if (const auto expected = stored_expected(); native_input::is_valid(expected)) {
        out.clip_expected = corners(expected);
    }
    const platform::WindowId id = window_.load();
    out.hwnd = static_cast<std::int64_t>(id);
    if (const auto desk = desktop()) {
        if (const auto actual = desk->current_confinement(); actual && *actual) {
            out.clip_actual = corners(**actual);
        }
        const platform::WindowId foreground = desk->foreground_window();
        out.foreground_hwnd = static_cast<std::int64_t>(foreground);
        out.foreground = id != 0 && foreground == id;
    }
    return out;
}

}  // namespace vokta::input_probe
