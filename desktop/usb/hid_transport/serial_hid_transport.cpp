#include "desktop/usb/hid_transport/serial_hid_transport.hpp"

#include <algorithm>
#include <utility>

#include "desktop/usb/hid_transport/move_slack.hpp"

namespace vokta::hid_transport {

namespace {

constexpr std::uint32_t slowest_move_rate_hz = 250;
constexpr std::uint32_t full_move_rate_hz = 500;
constexpr std::uint32_t first_ios_ready_protocol = 5;

template <class Number>
void put_little_endian(serial_link::TraceContext& out, std::size_t at, Number value) {
    for (std::size_t i = 0; i < sizeof(Number); ++i) {
        out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

bool ready_for_ios(const serial_link::SerialLink& link, const serial_link::BridgePeerStatus& peer) {
    return link.state->open.load(std::memory_order_acquire) && peer.fw_proto.has_value() &&
           *peer.fw_proto >= first_ios_ready_protocol && peer.hid_connected == serial_link::HidConnected::yes;
}

}  // namespace

MovePace serial_move_pace(std::uint32_t rate_hz, bool ios_mode, bool slack_switch) {
    const std::chrono::nanoseconds interval{1'000'000'000LL / std::max(rate_hz, slowest_move_rate_hz)};
    const bool slack = !ios_mode && rate_hz >= full_move_rate_hz && slack_switch;
    return MovePace{interval, slack ? interval / 4 : std::chrono::nanoseconds(0)};
}

serial_link::TraceContext serial_trace_context(const SendContext& context) {
    serial_link::TraceContext out{};
    put_little_endian(out, 0, context.first_seq);
    put_little_endian(out, 8, context.last_seq);
    put_little_endian(out, 16, context.split_part);
    out[20] = context.attempt;
    return out;
}

SerialHidTransport::SerialHidTransport(std::shared_ptr<serial_link::SerialLink> link, std::uint64_t session_generation,
                                       bool ios_mode)
    : context_{.link = std::move(link),
               .ios = ios_mode,
               .ios_session_epoch = session_generation,
               .ios_failed = std::make_shared<std::atomic<bool>>(false),
               .trace = std::nullopt} {}

void SerialHidTransport::bind_closed_flag(ClosedFlag flag) { context_.ios_failed = std::move(flag); }

std::expected<void, HidSendError> SerialHidTransport::send_report(std::uint16_t report_kind,
                                                                  std::span<const std::uint8_t> report) {
    if (!context_.link) {
        return std::unexpected(HidSendError{SendClass::failed, "serial transport closed"});
    }
    return write_hid_report(context_, report_kind, report);
}

std::expected<void, std::string> SerialHidTransport::rebuild() {
    return std::unexpected(std::string(recover_unsupported));
}

std::optional<MovePace> SerialHidTransport::move_pace() {
    const std::uint32_t rate = context_.link ? context_.link->state->touch_cadence_hz.load(std::memory_order_relaxed)
                                             : serial_link::default_touch_cadence_hz;
    return serial_move_pace(rate, context_.ios, move_slack_enabled());
}

void SerialHidTransport::set_send_context(std::optional<SendContext> context) {
    context_.trace = context ? std::optional(serial_trace_context(*context)) : std::nullopt;
}

void SerialHidTransport::close() {
    context_.link.reset();
    context_.ios_failed.reset();
}

std::expected<std::unique_ptr<SerialHidTransport>, std::string> open_serial_on(
    std::shared_ptr<serial_link::SerialLink> link) {
    serial_link::reset_load_clamp(*link);
    const serial_link::BridgePeerStatus peer = serial_link::peer_status(*link);
    const bool ios = peer.ios_profile == serial_link::IosProfile::ios;
    if (ios && !ready_for_ios(*link, peer)) {
        return std::unexpected(std::string(ios_profile_not_ready));
    }
    return std::make_unique<SerialHidTransport>(std::move(link), peer.session_epoch, ios);
}

std::expected<std::unique_ptr<SerialHidTransport>, std::string> open_serial(
    serial_link::BridgeLinkRegistry& registry, std::string_view port,
    std::span<const vokta::hid::HidDeviceKind> /*kinds*/) {
    auto link = serial_link::open_bridge_port(registry, port);
    if (!link) {
        return std::unexpected(std::move(link.error()));
    }
    return open_serial_on(std::move(*link));
}

}  // namespace vokta::hid_transport
