#include "desktop/usb/devices/bridge_link_route.hpp"

#include <future>
#include <utility>

#include "common/log/log.hpp"
#include "desktop/bridge/app_link/link_commands.hpp"
#include "desktop/bridge/serial_link/serial_writer.hpp"
#include "desktop/usb/devices/log_target.hpp"

namespace vokta::devices {

namespace {

// Writes one PING and waits a bounded time for it to leave: a port whose writes hang keeps the
// watcher no longer than that. False when it was not written in time.
bool ping_written(serial_link::SerialLink& link, std::chrono::milliseconds wait) {
    std::promise<serial_link::WriteResult> completion;
    auto written = completion.get_future();
    serial_link::WriteRequest request;
    request.bytes = app_link::ping_command();
    request.completion = std::move(completion);
    request.flush = true;
    request.write_class = serial_link::WriteClass::control;
    if (!link.writer->push(std::move(request))) {
        return false;
    }
    if (written.wait_for(wait) != std::future_status::ready) {
        return false;
    }
    try {
        return written.get().has_value();
    } catch (const std::future_error&) {
        return false;
    }
}

// Whether a handshake reply comes in, after `before` handshakes, within the wait.
bool handshake_seen(serial_link::SerialLink& link, serial_link::LineReceiver& lines, std::uint64_t before,
                    std::chrono::milliseconds wait) {
    const auto& clock = *link.environment.clock;
    const auto deadline = clock.now() + wait;
    for (;;) {
        if (link.state->handshake_counter.load(std::memory_order_acquire) != before) {
            return true;
        }
        const auto left = deadline - clock.now();
        if (left <= left.zero() || lines.ended()) {
            return false;
        }
        (void)lines.next(left);
    }
}

}  // namespace

BridgeLinkRoute::BridgeLinkRoute(BridgeLinkRouteParts parts) : parts_(std::move(parts)) {}

bool BridgeLinkRoute::flashing() { return parts_.flashing && parts_.flashing(); }

std::optional<std::string> BridgeLinkRoute::active_link_port() {
    const auto link = serial_link::current_link(*parts_.registry);
    if (!link || !link->state->open.load(std::memory_order_acquire) || !link->port_slot->get() ||
        link->writer->stopped()) {
        return std::nullopt;
    }
    return link->port;
}

std::vector<SerialPortInfo> BridgeLinkRoute::list_ports() {
    auto ports = parts_.ports();
    if (!ports) {
        VOKTA_LOG_DEBUG(kLogTarget, "serial port listing failed: " + ports.error().text);
        return {};
    }
    listed_.clear();
    std::vector<SerialPortInfo> out;
    for (auto& listing : *ports) {
        std::optional<std::uint16_t> vid;
        if (listing.usb) {
            vid = listing.usb->vid;
            listed_[listing.name] = UsbIdentity{listing.usb->vid, listing.usb->pid, listing.usb->serial_number};
        }
        out.push_back({std::move(listing.name), vid});
    }
    // A device that went away forgets its refusal: plugged in again, it is tried again.
    std::erase_if(declined_, [&](const auto& entry) {
        const auto device = listed_.find(entry.first);
        return device == listed_.end() || device->second != entry.second;
    });
    return out;
}

std::expected<PortTrial, std::string> BridgeLinkRoute::open_and_ping(const std::string& port) {
    if (declined_.contains(port)) {
        return PortTrial::not_a_bridge;
    }
    auto link = serial_link::open_bridge_port(*parts_.registry, port);
    if (!link) {
        return std::unexpected(std::move(link.error()));
    }
    auto& opened = **link;
    const auto before = opened.state->handshake_counter.load(std::memory_order_acquire);
    auto lines = opened.state->subscribers.subscribe();
    if (ping_written(opened, parts_.ping_write_wait) && handshake_seen(opened, lines, before, parts_.handshake_wait)) {
        return PortTrial::bridge;
    }
    // The port goes back to the system, the link stays registered: whoever opens the port as
    // the bridge's later (a probe, a HID session) takes it up again.
    serial_link::release_for_baud_scan(opened);
    if (const auto device = listed_.find(port); device != listed_.end()) {
        declined_[port] = device->second;
    }
    VOKTA_LOG_INFO(kLogTarget, "serial port let go: no bridge handshake", {"port", port});
    return PortTrial::not_a_bridge;
}

void BridgeLinkRoute::step(const std::optional<std::string>& wanted_port) {
    if (parts_.route_step) {
        parts_.route_step(wanted_port);
    }
}

}  // namespace vokta::devices
