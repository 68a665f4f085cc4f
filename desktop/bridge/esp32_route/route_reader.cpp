#include "desktop/bridge/esp32_route/route_reader.hpp"

#include <thread>

#include <fmt/format.h>

#include "common/log/log.hpp"
#include "desktop/bridge/esp32_route/log_target.hpp"
#include "desktop/bridge/esp32_route/esp32_route.hpp"
#include "platform/thread_name.hpp"

namespace vokta::esp32_route {

void run_reader(ReaderParts parts) {
    (void)platform::set_current_thread_name("vokta-esp32-link");
    auto& flags = *parts.flags;
    const auto& clock = *parts.clock;
    auto last_message = clock.now();
    auto last_probe = last_message;
    std::uint32_t errors = 0;
    while (!flags.stop.load(std::memory_order_acquire)) {
        auto next = parts.receiver->next_message(reader_receive_timeout);
        if (next && *next) {
            last_message = clock.now();
            errors = 0;
            flags.peer_absent.store(false, std::memory_order_release);
            if (parts.hooks) parts.hooks->on_usb_message(parts.generation, parts.sender, *parts.blobs, **next);
            continue;
        }
        if (next || next.error().kind == serial_link::AppLinkError::Kind::timed_out) {
            if (parts.hooks) parts.hooks->on_usb_idle_tick(parts.generation, parts.sender, *parts.blobs);
        } else if (next.error().kind == serial_link::AppLinkError::Kind::closed) {
            VOKTA_LOG_INFO(kLogTarget, "esp32 data route: serial link closed");
            break;
        } else {
            ++errors;
            VOKTA_LOG_WARN(kLogTarget,
                           fmt::format("esp32 data route read error ({}): {}", errors, next.error().to_string()));
            if (errors >= reader_error_limit) break;
            std::this_thread::sleep_for(reader_error_pause);
        }
        const auto now = clock.now();
        const auto silent = now - last_message;
        if (silent >= peer_absent_after && !flags.peer_absent.exchange(true, std::memory_order_acq_rel)) {
            VOKTA_LOG_INFO(kLogTarget, "esp32 data route: no App traffic (peer absent)");
        }
        if (silent >= probe_after_silence && now - last_probe >= probe_interval) {
            last_probe = now;
            const auto probed = parts.sender->probe();
            if (!probed && probed.error().kind == serial_link::AppLinkError::Kind::closed) break;
            if (!probed && probed.error().kind == serial_link::AppLinkError::Kind::io) {
                VOKTA_LOG_WARN(kLogTarget, "esp32 data route probe failed: " + probed.error().to_string());
            }
        }
    }
    flags.reader_running.store(false, std::memory_order_release);
    if (parts.hooks) parts.hooks->on_usb_link_down(parts.generation);
}

}  // namespace vokta::esp32_route
