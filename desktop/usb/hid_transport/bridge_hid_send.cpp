#include "desktop/usb/hid_transport/bridge_hid_send.hpp"

#include <string>
#include <utility>

#include "desktop/bridge/serial_link/link_ops.hpp"
#include "desktop/bridge/serial_link/serial_link.hpp"

namespace vokta::hid_transport {

namespace {

bool ios_session_ready(const BridgeHidContext& context) {
    auto& state = *context.link->state;
    const std::scoped_lock lock(state.peer_mutex);
    return state.open.load(std::memory_order_acquire) && state.peer.hid_connected == serial_link::HidConnected::yes &&
           state.peer.ios_profile == serial_link::IosProfile::ios &&
           state.peer.session_epoch == context.ios_session_epoch;
}

}  // namespace

HidSendError hid_send_error(const serial_link::WriteError& error) {
    const auto sort = serial_link::sort_of(error);
    const bool gone = sort != serial_link::WriteErrorSort::timed_out && sort != serial_link::WriteErrorSort::other;
    return HidSendError{
        .send_class = gone ? SendClass::device_lost : SendClass::failed,
        .message = std::string(serial_link::ios_write_incomplete_prefix) + error.message,
    };
}

std::expected<void, HidSendError> write_hid_report(const BridgeHidContext& context, std::uint16_t kind,
                                                   std::span<const std::uint8_t> report) {
    serial_link::WriteResult written;
    if (!context.ios) {
        auto envelope = serial_link::hid_report_envelope(kind, report);
        written = envelope ? context.link->writer->enqueue_nowait(serial_link::WriteClass::hid, std::move(*envelope),
                                                                  context.trace)
                           : serial_link::WriteResult(std::unexpected(std::move(envelope.error())));
    } else if (!ios_session_ready(context)) {
        return std::unexpected(
            HidSendError{.send_class = SendClass::device_lost, .message = std::string(ios_not_ready_text)});
    } else {
        written = serial_link::write_ios_report(*context.link, kind, report, context.ios_session_epoch,
                                                context.ios_failed, context.trace);
    }
    if (!written) {
        return std::unexpected(hid_send_error(written.error()));
    }
    return {};
}

}  // namespace vokta::hid_transport
