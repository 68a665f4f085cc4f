#include "desktop/usb/hid_transport/bridge_hid_send.hpp"

#include <string>
#include <utility>

#include "desktop/bridge/serial_link/link_ops.hpp"
#include "desktop/bridge/serial_link/serial_link.hpp"

namespace vokta::serial_link {

namespace {

bool ios_session_ready(const BridgeHidContext& context) {
    auto& state = *context.link->state;
    const std::scoped_lock lock(state.peer_mutex);
    return state.open.load(std::memory_order_acquire) && state.peer.hid_connected == HidConnected::yes &&
           state.peer.ios_profile == IosProfile::ios && state.peer.session_epoch == context.ios_session_epoch;
}

}  // namespace

hid_transport::HidSendError hid_send_error(const WriteError& error) {
    const auto sort = sort_of(error);
    const bool gone = sort != WriteErrorSort::timed_out && sort != WriteErrorSort::other;
    return hid_transport::HidSendError{
        .send_class = gone ? hid_transport::SendClass::device_lost : hid_transport::SendClass::failed,
        .message = std::string(ios_write_incomplete_prefix) + error.message,
    };
}

std::expected<void, hid_transport::HidSendError> write_hid_report(const BridgeHidContext& context, std::uint16_t kind,
                                                                  std::span<const std::uint8_t> report) {
    WriteResult written;
    if (!context.ios) {
        auto envelope = hid_report_envelope(kind, report);
        written = envelope ? context.link->writer->enqueue_nowait(WriteClass::hid, std::move(*envelope), context.trace)
                           : WriteResult(std::unexpected(std::move(envelope.error())));
    } else if (!ios_session_ready(context)) {
        return std::unexpected(hid_transport::HidSendError{.send_class = hid_transport::SendClass::device_lost,
                                                            .message = std::string(ios_not_ready_text)});
    } else {
        written = write_ios_report(*context.link, kind, report, context.ios_session_epoch, context.ios_failed,
                                   context.trace);
    }
    if (!written) {
        return std::unexpected(hid_send_error(written.error()));
    }
    return {};
}

}  // namespace vokta::serial_link
