#include "desktop/input/mapping_capture/raw_input_worker.hpp"

#include <array>

#include <utility>
#include <fmt/format.h>

#include "common/json/decode.hpp"
#include "common/log/log.hpp"
#include "desktop/input/mapping_capture/capture_records.hpp"
#include "desktop/input/mapping_capture/log_target.hpp"
#include "platform/window_shell/shell.hpp"

namespace vokta::mapping_capture {

namespace {

struct ButtonRow {
    std::uint16_t down;
    std::uint16_t up;
    std::uint8_t button;
};

// Raw button flags to the numbering of the web page's mouse events.
constexpr std::array<ButtonRow, 5> button_table{{
    {0x0001, 0x0002, 0},
    {0x0004, 0x0008, 2},
    {0x0010, 0x0020, 1},
    {0x0040, 0x0080, 3},
    {0x0100, 0x0200, 4},
}};

template <class Event>
void emit_to_mapping(platform::window_shell::AppHandle& app, std::string_view name, const Event& event) {
    (void)app.emit_to("mapping", name, json::encode_text(event));
}

void emit_buttons_and_wheel(CaptureShared& shared, const CaptureServices& services,
                            const platform::RawMousePacket& packet) {
    auto* app = shared.app.load();
    if (packet.button_flags == 0 || app == nullptr) {
        return;
    }
    for (const auto& row : button_table) {
        if ((packet.button_flags & row.down) != 0) {
            emit_to_mapping(*app, button_event, NativeButtonEvent{"down", row.button, wall_clock_ms(*services.wall)});
        }
        if ((packet.button_flags & row.up) != 0) {
            emit_to_mapping(*app, button_event, NativeButtonEvent{"up", row.button, wall_clock_ms(*services.wall)});
        }
    }
    if ((packet.button_flags & platform::RawMousePacket::wheel) != 0) {
        const double delta_y = static_cast<double>(packet.button_data) / -120.0 * 100.0;
        if (delta_y != 0.0) {
            emit_to_mapping(*app, wheel_event, NativeWheelEvent{delta_y, wall_clock_ms(*services.wall)});
        }
    }
}

void add_motion(CaptureShared& shared, const platform::RawMousePacket& packet) {
    shared.sums.dx += packet.dx;
    shared.sums.dy += packet.dy;
    ++shared.counters.rel_samples;
    ++shared.sums.pending;
}

}  // namespace

void handle_raw_input(CaptureShared& shared, const CaptureServices& services,
                      const platform::RawInputMessage& message) {
    if (!shared.active.load()) {
        return;
    }
    const bool io_log = services.io_log_enabled && services.io_log_enabled();
    const Instant arrival = io_log ? services.monotonic->now() : Instant{};
    const auto* packet = std::get_if<platform::RawMousePacket>(&message.body);
    if (packet == nullptr && !std::holds_alternative<platform::RawKeyPacket>(message.body)) {
        return;  // device and foreground notices are no input packets
    }
    ++shared.counters.wm_input_total;
    if (packet == nullptr) {
        return;
    }
    if ((packet->flags & platform::RawMousePacket::move_absolute) != 0) {
        ++shared.counters.abs_samples_dropped;
    } else if (packet->dx != 0 || packet->dy != 0) {
        if (!io_log) {
            add_motion(shared, *packet);
        } else {
            const std::scoped_lock lock(shared.sample_mutex);
            auto& timing = shared.timing;
            if (timing.instants.size() >= max_sample_instants) {
                ++timing.did_not_fit;
            } else {
                timing.instants.push_back(arrival);
            }
            ++timing.all_samples;
            add_motion(shared, *packet);
        }
    }
    emit_buttons_and_wheel(shared, services, *packet);
}

void unregister_raw_input(CaptureShared& shared, std::string_view source, std::uint64_t generation) {
    std::shared_ptr<platform::InputDesktop> desktop;
    {
        const std::scoped_lock lock(shared.registration_mutex);
        desktop = std::exchange(shared.registered_desktop, nullptr);
    }
    if (desktop) {
        desktop->unregister_input(platform::RawInputUsage::mouse);
    }
    {
        const std::scoped_lock lock(shared.last_unregister_mutex);
        shared.last_unregister = fmt::format("{} gen={}", source, generation);
    }
    VOKTA_LOG_INFO(log_target, "native-capture raw-input unregistered", {"source", source}, {"gen", generation});
}

void RawInputWorker::stop() {
    stop_ = true;
    if (window_.load() != 0) {
        {
            const std::scoped_lock lock(inbox_mutex_);
            inbox_.emplace_back(Close{});
        }
        inbox_ready_.notify_one();
    }
}

void RawInputWorker::post(platform::RawInputMessage message) {
    {
        const std::scoped_lock lock(inbox_mutex_);
        inbox_.emplace_back(std::move(message));
    }
    inbox_ready_.notify_one();
}

RawInputWorker::Message RawInputWorker::next() {
    std::unique_lock lock(inbox_mutex_);
    inbox_ready_.wait(lock, [&] { return !inbox_.empty(); });
    Message message = std::move(inbox_.front());
    inbox_.pop_front();
    return message;
}

void RawInputWorker::run(CaptureShared& shared, const CaptureServices& services) {
    try {
        run_loop(shared, services);
    } catch (const std::exception& e) {
        panicked_ = true;
        window_ = 0;
        auto owner = generation_;
        if (shared.registration_owner.compare_exchange_strong(owner, 0)) {
            unregister_raw_input(shared, "worker-exit", generation_);
        }
        VOKTA_LOG_WARN(log_target, fmt::format("native-capture raw-input worker failed: {}", e.what()),
                       {"gen", generation_});
    }
}

void RawInputWorker::run_loop(CaptureShared& shared, const CaptureServices& services) {
    const std::uint64_t gen = generation_;
    auto opened = services.desktops ? services.desktops(*this)
                                    : platform::Result<std::shared_ptr<platform::InputDesktop>>(
                                          std::unexpected(platform::Error{0, "no window system"}));
    if (!opened) {
        VOKTA_LOG_WARN(log_target, fmt::format("native-capture create message window failed: {}", opened.error().text));
        return;
    }
    std::shared_ptr<platform::InputDesktop> desktop = std::move(*opened);
    window_ = gen;
    if (stop_.load()) {
        window_ = 0;
        VOKTA_LOG_INFO(log_target, "native-capture raw-input worker stopped before register", {"gen", gen});
        return;
    }
    if (auto registered = desktop->register_input(platform::RawInputUsage::mouse, true, shared.mapping_window.load());
        !registered) {
        window_ = 0;
        VOKTA_LOG_WARN(log_target, fmt::format("register_raw_input_failed: {}", registered.error().text));
        return;
    }
    {
        const std::scoped_lock lock(shared.registration_mutex);
        shared.registered_desktop = desktop;
    }
    shared.registration_owner = gen;
    VOKTA_LOG_INFO(log_target, "native-capture raw-input window up", {"gen", gen}, {"hwnd", gen});

    while (true) {
        Message message = next();
        if (std::holds_alternative<Close>(message)) {
            break;
        }
        handle_raw_input(shared, services, std::get<platform::RawInputMessage>(message));
    }

    auto owner = gen;
    if (shared.registration_owner.compare_exchange_strong(owner, 0)) {
        unregister_raw_input(shared, "worker-exit", gen);
    } else {
        VOKTA_LOG_INFO(log_target, "native-capture raw-input unregister skipped (not owner)", {"gen", gen},
                       {"source", "worker-exit"});
    }
    desktop.reset();  // closes the connection before the window counts as gone
    window_ = 0;
    VOKTA_LOG_INFO(log_target, "native-capture raw-input window closed", {"gen", gen});
}

}  // namespace vokta::mapping_capture
