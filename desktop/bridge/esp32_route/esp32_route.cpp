#include "desktop/bridge/esp32_route/esp32_route.hpp"

#include <limits>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "common/log/log.hpp"
#include "desktop/bridge/esp32_route/log_target.hpp"
#include "common/numeric.hpp"
#include "desktop/bridge/esp32_route/route_reader.hpp"
#include "desktop/bridge/serial_link/app_link_transport.hpp"
#include "desktop/bridge/serial_link/link_ops.hpp"

namespace vokta::esp32_route {

namespace {

std::expected<std::thread, std::string> spawn_thread(const ThreadSpawner& spawn, std::function<void()> body) {
    if (spawn) return spawn(std::move(body));
    try {
        return std::thread(std::move(body));
    } catch (const std::system_error& error) {
        return std::unexpected(std::string(error.what()));
    }
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

Esp32RouteState::Esp32RouteState(std::shared_ptr<serial_link::BridgeLinkRegistry> links,
                                 std::shared_ptr<framed_bulk::UsbLinkHooks> hooks, RouteEnvironment environment)
    : links_(std::move(links)), environment_(std::move(environment)), hooks_(std::move(hooks)) {}

Esp32RouteState::~Esp32RouteState() { shut_down(); }

std::uint64_t Esp32RouteState::wall_ms() const {
    const auto since_epoch = environment_.wall->now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

void Esp32RouteState::step(const std::optional<std::string>& wanted_port) {
    std::unique_lock lock(mutex_);
    if (shut_down_) return;
    if (active_) {
        if (!wanted_port || active_->port != *wanted_port) {
            close_locked(lock, std::nullopt);
        } else if (!active_->flags->reader_running.load(std::memory_order_acquire) ||
                   !active_->link->state->open.load(std::memory_order_acquire)) {
            close_locked(lock, active_->port);
        } else {
            // The bridge forgets app-link mode when it restarts or its port was let go.
            const auto link = active_->link;
            const auto proto = serial_link::peer_status(*link).fw_proto;
            if (!link->state->applink_armed.load(std::memory_order_acquire) && proto && *proto >= min_applink_proto) {
                lock.unlock();
                if (serial_link::arm_applink(*link, environment_.arm_wait)) {
                    VOKTA_LOG_INFO(kLogTarget, "esp32 data route re-armed after a firmware reboot");
                }
            }
            return;
        }
    }
    if (!wanted_port || active_ || shut_down_) return;
    open_locked(*wanted_port);
}

void Esp32RouteState::close_locked(std::unique_lock<std::mutex>& lock, const std::optional<std::string>& failed_port,
                                   bool quietly) {
    auto route = std::exchange(active_, std::nullopt);
    lock.unlock();
    if (route) {
        if (!quietly) VOKTA_LOG_INFO(kLogTarget, "esp32 data route closing", {"port", route->port});
        route->flags->stop.store(true, std::memory_order_release);
        if (route->reader && route->reader->joinable()) route->reader->join();
    }
    lock.lock();
    route.reset();
    if (failed_port) schedule_retry(*failed_port, reader_closed);
}

void Esp32RouteState::open_locked(const std::string& port) {
    const auto& clock = *environment_.clock;
    if (retry_ && retry_->port == port &&
        std::chrono::duration_cast<Seconds>(clock.now() - retry_->failed_at) < retry_->delay) {
        return;
    }
    const auto link = serial_link::link_for_port(*links_, port);
    if (!link) return;
    const auto proto = serial_link::peer_status(*link).fw_proto;
    if (!proto) return;
    if (*proto < min_applink_proto) {
        too_old_ = FirmwareTooOld{port, *proto};
        retry_.reset();
        attempts_ = 0;
        return;
    }
    too_old_.reset();
    if (!link->state->applink_armed.load(std::memory_order_acquire) &&
        !serial_link::arm_applink(*link, environment_.arm_wait)) {
        VOKTA_LOG_WARN(kLogTarget, "esp32 data route: firmware did not ack ENABLE_APPLINK", {"port", port});
        schedule_retry(port, applink_arm_failed);
        return;
    }
    retry_.reset();
    const auto generation = ++generation_counter_;
    auto flags = std::make_shared<RouteFlags>();
    VOKTA_LOG_INFO(kLogTarget, "esp32 data route open", {"port", port});

    auto transport = std::make_shared<serial_link::SerialAppLinkTransport>(link);
    auto sender = framed_bulk::new_sender(transport, app_link::DataRoute::Esp32Usb, route_frame_limit, clock);
    ReaderParts parts;
    parts.receiver = std::make_unique<framed_bulk::FramedReceiver>(transport, sender->shared(), clock);
    parts.blobs = std::make_unique<app_link::BlobReceiver>(app_link::blob_ack_window);
    parts.sender = sender;
    parts.flags = flags;
    parts.generation = generation;
    parts.hooks = hooks_;
    parts.clock = &clock;
    if (hooks_) hooks_->attach_usb_link(generation, sender);

    ActiveRoute route{port, link, flags, generation, std::nullopt};
    auto body = std::make_shared<ReaderParts>(std::move(parts));
    auto reader = spawn_thread(environment_.spawn, [body] { run_reader(std::move(*body)); });
    if (reader) {
        route.reader = std::move(*reader);
    } else {
        VOKTA_LOG_WARN(kLogTarget, fmt::format("spawn esp32 data route reader failed: {}", reader.error()));
        flags->reader_running.store(false, std::memory_order_release);
        if (hooks_) hooks_->detach_usb_link(generation);
    }
    active_ = std::move(route);
}

void Esp32RouteState::schedule_retry(const std::string& port, std::string_view error) {
    const auto delay = retry_delay(port, attempts_);
    if (attempts_ != std::numeric_limits<std::uint32_t>::max()) ++attempts_;
    const auto delay_ms = common::saturating_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::duration<double, std::milli>>(delay).count());
    retry_ = RetryRecord{port, std::string(error), environment_.clock->now(), delay,
                         saturating_add(wall_ms(), delay_ms)};
}

Esp32RouteStatus Esp32RouteState::status() {
    const std::scoped_lock lock(mutex_);
    Esp32RouteStatus status;
    status.attempt = attempts_;
    if (active_) {
        status.open = true;
        status.generation = active_->generation;
        status.port = active_->port;
        status.fw_proto = serial_link::peer_status(*active_->link).fw_proto;
        status.peer_absent = active_->flags->peer_absent.load(std::memory_order_acquire);
        return status;
    }
    status.generation = generation_counter_;
    if (retry_) {
        status.next_retry_at = retry_->next_retry_at_ms;
        status.port = retry_->port;
        status.error = retry_->error;
    }
    if (too_old_) {
        status.port = too_old_->port;
        status.firmware_too_old = true;
        status.fw_proto = too_old_->proto;
    }
    return status;
}

void Esp32RouteState::close() {
    std::unique_lock lock(mutex_);
    close_locked(lock, std::nullopt, true);
}

void Esp32RouteState::shut_down() {
    std::unique_lock lock(mutex_);
    shut_down_ = true;
    close_locked(lock, std::nullopt, true);
}

void Esp32RouteState::set_usb_link_hooks(std::shared_ptr<framed_bulk::UsbLinkHooks> hooks) {
    const std::scoped_lock lock(mutex_);
    hooks_ = std::move(hooks);
}

void Esp32RouteState::retry_now() {
    const std::scoped_lock lock(mutex_);
    if (!retry_) return;
    retry_->delay = Seconds(0);
    retry_->next_retry_at_ms = wall_ms();
}

void Esp32RouteState::note_peer_traffic(std::uint64_t generation) {
    const std::scoped_lock lock(mutex_);
    if (active_ && active_->generation == generation) {
        attempts_ = 0;
        retry_.reset();
    }
}

}  // namespace vokta::esp32_route
