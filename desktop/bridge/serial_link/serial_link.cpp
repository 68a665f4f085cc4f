#include "desktop/bridge/serial_link/serial_link.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "common/log/log.hpp"
#include "desktop/bridge/serial_link/log_target.hpp"
#include "desktop/bridge/serial_link/reader.hpp"
#include "platform/serial_port_list.hpp"

namespace vokta::serial_link {

namespace {

std::string optional_form(const std::optional<std::string>& text) {
    if (!text) {
        return "None";
    }
    std::string quoted = "Some(\"";
    for (const char c : *text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "\")";
}

std::string optional_form(const std::optional<std::uint32_t>& number) {
    return number ? "Some(" + std::to_string(*number) + ")" : "None";
}

std::string_view bool_word(bool value) { return value ? "true" : "false"; }

std::string_view open_failure(const platform::Error& error) {
    switch (platform::serial_open_cause(error)) {
        case platform::SerialOpenCause::permission_denied: return serial_open_permission_denied;
        case platform::SerialOpenCause::busy: return serial_open_busy;
        case platform::SerialOpenCause::other: break;
    }
    return serial_open_failed;
}

// Claims and the active link go by the listed name, whichever name of the port the caller used.
std::string port_key(const LinkEnvironment& environment, std::string_view port) {
    return listed_port(environment, port).value_or(std::string(port));
}

void join_reader(SerialLink& link) {
    std::optional<std::thread> reader;
    {
        const std::scoped_lock lock(link.reader_mutex);
        reader = std::exchange(link.reader, std::nullopt);
    }
    if (reader && reader->joinable()) {
        reader->join();
    }
}

// Stops the reader and lets the port go; the writer keeps running and fails its writes as
// suspended until the port is taken again.
void release_port(SerialLink& link) {
    const std::scoped_lock lock(link.lifecycle_mutex);
    link.state->applink_armed.store(false, std::memory_order_release);
    link.reader_stop->store(true, std::memory_order_release);
    link.port_slot->cancel();
    join_reader(link);
    (void)link.port_slot->take();
}

void start_reader(SerialLink& link, std::shared_ptr<platform::SerialPort> handle) {
    auto reader = spawn_reader(link.port, std::move(handle), link.state, link.reader_stop, *link.environment.clock);
    const std::scoped_lock lock(link.reader_mutex);
    if (link.reader && link.reader->joinable()) {
        link.reader->detach();
    }
    link.reader = std::move(reader);
}

}  // namespace

LinkEnvironment system_link_environment() {
    LinkEnvironment environment;
    environment.open_port = [](std::string_view name, std::uint32_t baud) {
        return platform::open_serial_port(name, baud);
    };
    environment.resolve_port = [](std::string_view name) -> std::optional<std::string> {
        const auto ports = platform::list_serial_ports();
        return ports ? platform::listed_serial_port(name, *ports) : std::nullopt;
    };
    environment.port_listed = [resolve = environment.resolve_port](std::string_view name) {
        return resolve(name).has_value();
    };
    return environment;
}

std::optional<std::string> listed_port(const LinkEnvironment& environment, std::string_view name) {
    if (environment.resolve_port) {
        if (auto listed = environment.resolve_port(name)) return listed;
    }
    if (environment.port_listed) {
        return environment.port_listed(name) ? std::optional(std::string(name)) : std::nullopt;
    }
    return environment.resolve_port ? std::nullopt : std::optional(std::string(name));
}

SerialLink::SerialLink(std::string port_name, LinkEnvironment link_environment,
                       std::shared_ptr<platform::SerialPort> handle)
    : port(std::move(port_name)),
      environment(std::move(link_environment)),
      port_slot(std::make_shared<PortSlot>(std::move(handle))),
      state(std::make_shared<SerialLinkState>(environment.clock->now())),
      reader_stop(std::make_shared<std::atomic<bool>>(false)),
      writer(std::make_unique<SerialWriter>(port_slot, *environment.clock, environment.cursor_writes, port,
                                            environment.cursor_clock_us)) {}

SerialLink::~SerialLink() { close_link(*this); }

BridgeLinkRegistry::BridgeLinkRegistry(LinkEnvironment environment) : environment_(std::move(environment)) {}

std::expected<std::shared_ptr<platform::SerialPort>, std::string> open_overlapped(const LinkEnvironment& environment,
                                                                                  std::string_view port) {
    // Only the machine's own serial ports are opened: a name from outside is never taken as an
    // arbitrary path.
    const auto listed = listed_port(environment, port);
    if (!listed) {
        VOKTA_LOG_WARN(log_target, "overlapped serial open failed: no such serial port", {"port", port});
        return std::unexpected(std::string(serial_open_not_listed));
    }
    auto opened = environment.open_port(*listed, link_baud);
    if (!opened) {
        VOKTA_LOG_WARN(log_target, "overlapped serial open failed: " + opened.error().text, {"port", port});
        return std::unexpected(std::string(open_failure(opened.error())));
    }
    return std::shared_ptr<platform::SerialPort>(std::move(*opened));
}

std::expected<std::shared_ptr<SerialLink>, std::string> open_link(const LinkEnvironment& environment,
                                                                  std::string_view port) {
    auto handle = open_overlapped(environment, port);
    if (!handle) {
        return std::unexpected(handle.error());
    }
    std::shared_ptr<SerialLink> link;
    try {
        link = std::make_shared<SerialLink>(std::string(port), environment, *handle);
    } catch (const std::system_error& error) {
        VOKTA_LOG_WARN(log_target, std::string("spawn overlapped serial writer failed: ") + error.what(),
                       {"port", port});
        return std::unexpected(std::string(serial_open_failed));
    }
    start_reader(*link, std::move(*handle));
    return link;
}

void close_link(SerialLink& link) {
    const std::scoped_lock lock(link.lifecycle_mutex);
    link.reader_stop->store(true, std::memory_order_release);
    link.port_slot->cancel();
    join_reader(link);
    link.writer->stop();
    (void)link.port_slot->take();
    link.state->open.store(false, std::memory_order_release);
}

void suspend_for_flashing(SerialLink& link) {
    release_port(link);
    VOKTA_LOG_INFO(log_target, "serial link suspended for flashing", {"port", link.port});
}

void release_for_baud_scan(SerialLink& link) {
    release_port(link);
    VOKTA_LOG_INFO(log_target, "serial link released for baud scan", {"port", link.port});
}

std::expected<void, std::string> resume(SerialLink& link) {
    std::shared_ptr<platform::SerialPort> handle;
    const std::scoped_lock lock(link.lifecycle_mutex);
    {
        if (link.port_slot->get()) {
            return {};
        }
        auto opened = open_overlapped(link.environment, link.port);
        if (!opened) {
            return std::unexpected(opened.error());
        }
        handle = std::move(*opened);
        link.port_slot->put(handle);
    }
    link.state->reset_for_new_port(link.environment.clock->now());
    link.state->subscribers.reopen();
    link.state->open.store(true, std::memory_order_release);
    link.reader_stop->store(false, std::memory_order_release);
    start_reader(link, std::move(handle));
    VOKTA_LOG_INFO(log_target, "serial link resumed", {"port", link.port});
    return {};
}

std::optional<std::string_view> claim_for(BridgeLinkRegistry& registry, std::string_view given) {
    const std::string port = port_key(registry.environment_, given);
    const std::scoped_lock lock(registry.claim_mutex_);
    if (registry.claim_ && registry.claim_->port == port) {
        return registry.claim_->code;
    }
    return std::nullopt;
}

std::expected<std::shared_ptr<SerialLink>, std::string> open_bridge_port(BridgeLinkRegistry& registry,
                                                                         std::string_view given) {
    const std::string port = port_key(registry.environment_, given);
    if (const auto code = claim_for(registry, port)) {
        VOKTA_LOG_WARN(log_target, "refusing to open the bridge port: it is claimed", {"port", port}, {"code", *code});
        return std::unexpected(std::string(*code));
    }
    const std::scoped_lock lock(registry.active_mutex_);
    if (auto& active = registry.active_; active && active->port == port) {
        const bool holds_port = active->port_slot->get() != nullptr;
        if (holds_port && active->state->open.load(std::memory_order_acquire)) {
            return active;
        }
        if (!holds_port) {
            if (auto resumed = resume(*active); !resumed) {
                return std::unexpected(resumed.error());
            }
            return active;
        }
    }
    if (registry.active_) {
        close_link(*registry.active_);
        registry.active_.reset();
    }
    auto opened = open_link(registry.environment_, port);
    if (!opened) {
        return std::unexpected(opened.error());
    }
    registry.active_ = *opened;
    return registry.active_;
}

std::shared_ptr<SerialLink> current_link(BridgeLinkRegistry& registry) {
    const std::scoped_lock lock(registry.active_mutex_);
    return registry.active_;
}

std::shared_ptr<SerialLink> link_for_port(BridgeLinkRegistry& registry, std::string_view given) {
    const std::string port = port_key(registry.environment(), given);
    auto link = current_link(registry);
    if (link && link->port == port && link->state->open.load(std::memory_order_acquire)) {
        return link;
    }
    return nullptr;
}

std::optional<std::string_view> claim_port(BridgeLinkRegistry& registry, std::string_view given,
                                           std::string_view code) {
    const std::string port = port_key(registry.environment_, given);
    const std::scoped_lock lock(registry.claim_mutex_);
    if (registry.claim_ && registry.claim_->port == port) {
        return registry.claim_->code;
    }
    registry.claim_ = BridgeLinkRegistry::Claim{std::string(port), code};
    return std::nullopt;
}

void release_claim(BridgeLinkRegistry& registry) {
    const std::scoped_lock lock(registry.claim_mutex_);
    registry.claim_.reset();
}

void close_active(BridgeLinkRegistry& registry) {
    std::shared_ptr<SerialLink> active;
    {
        const std::scoped_lock lock(registry.active_mutex_);
        active = std::exchange(registry.active_, nullptr);
    }
    if (active) {
        close_link(*active);
    }
}

BridgePeerStatus peer_status(const SerialLink& link) { return link.state->peer_status(); }

void reset_load_clamp(SerialLink& link) { link.state->reset_load_clamp(); }

void release_touch_clamp(SerialLink& link) {
    auto& state = *link.state;
    const std::scoped_lock lock(state.clamp_mutex);
    if (!state.clamp.engaged) {
        return;
    }
    state.clamp.engaged = false;
    state.clamp.lossy_windows = 0;
    state.touch_cadence_hz.store(default_touch_cadence_hz, std::memory_order_relaxed);
    VOKTA_LOG_INFO(log_target, "released ESP32 touch move clamp on request", {"to_hz", default_touch_cadence_hz});
}

RawReceivePreview raw_receive_preview(const SerialLink& link) { return link.state->raw_receive_preview(); }

std::string describe_transport(std::string_view route, const std::optional<HidBridgeInfo>& hid, const SerialLink* link,
                               SteadyTime now) {
    std::string line = "link route=" + std::string(route) + " hid=";
    if (!hid) {
        line += "none";
    } else if (hid->transport == "serial" && hid->port) {
        line += "serial:" + *hid->port;
    } else {
        line += hid->transport;
    }
    if (!link) {
        return line + " serial=absent";
    }
    const auto peer = link->state->peer_status();
    const auto age_ms = std::max<std::int64_t>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(now - peer.updated_at).count());
    const auto profile = peer.ios_profile == IosProfile::not_reported
                             ? std::optional<std::string>{}
                             : std::optional<std::string>{peer.ios_profile == IosProfile::ios ? "ios" : "android"};
    const auto hid_ready = peer.hid_connected == HidConnected::not_reported
                               ? std::string("None")
                               : "Some(" + std::string(bool_word(peer.hid_connected == HidConnected::yes)) + ")";
    line += " serialPort=" + link->port;
    line += " alive=" + std::string(bool_word(link->state->open.load(std::memory_order_acquire)));
    line += " suspended=" + std::string(bool_word(link->port_slot->get() == nullptr));
    line += " fwProto=" + optional_form(peer.fw_proto);
    line += " fwVer=" + optional_form(peer.version);
    line += " hidProfile=" + optional_form(profile);
    line += " hidReady=" + hid_ready;
    line += " hidEpoch=" + std::to_string(peer.session_epoch);
    line += " applinkArmed=" + std::string(bool_word(link->state->applink_armed.load(std::memory_order_acquire)));
    line += " supportsApplink=" + std::string(bool_word(peer.fw_proto && *peer.fw_proto >= 3));
    line += " boardId=" + optional_form(peer.mac);
    line += " snapshotAgeMs=" + std::to_string(age_ms);
    line += " snapshotFresh=" + std::string(bool_word(age_ms < 12000));
    return line;
}

}  // namespace vokta::serial_link
