#include "desktop/usb/hid_session/engine_ports.hpp"

namespace vokta::hid_session {
namespace {

using runtime_engine::engine_bridge::HidSendReceipt;

HidSendReceipt receipt(const Queued& q) { return {q.seq, q.enqueued_at}; }

std::optional<HidSendReceipt> queued_receipt(const std::expected<EnqueueOutcome, std::string>& outcome) {
    if (!outcome) return std::nullopt;
    if (const auto* q = std::get_if<Queued>(&*outcome)) return receipt(*q);
    return std::nullopt;
}

std::vector<std::uint8_t> low_bytes(std::uint64_t value, std::size_t count) {
    std::vector<std::uint8_t> out(count);
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return out;
}

}  // namespace

std::expected<HidSendReceipt, std::string> SessionTouchPort::send_report(std::uint16_t kind,
                                                                         std::vector<std::uint8_t> report) {
    auto outcome = state_->send_direct(kind, std::move(report));
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    if (const auto* dropped = std::get_if<Dropped>(&*outcome)) return std::unexpected(std::string(dropped->reason));
    return receipt(std::get<Queued>(*outcome));
}

std::expected<std::uint64_t, std::string> SessionTouchPort::ios_submit_handle() { return state_->ios_submit_handle(); }

runtime_engine::engine_bridge::IosSubmitOutcome SessionTouchPort::send_ios(std::vector<std::uint8_t> report,
                                                                           std::uint64_t generation) {
    auto outcome = state_->send_ios(generation, std::move(report));
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    return queued_receipt(outcome);
}

void SessionTouchPort::send_ios_cleanup(std::optional<std::uint64_t> generation) {
    state_->send_ios_cleanup(generation);
}

std::optional<HidSendReceipt> HidSessionEngineHost::send_keyboard_report(std::uint64_t report) {
    return queued_receipt(state_->send_direct(keyboard_report_kind, low_bytes(report, 8)));
}

std::optional<HidSendReceipt> HidSessionEngineHost::queue_mouse_motion(
    std::uint8_t buttons, runtime_engine::engine_bridge::MouseMotion motion) {
    auto queued = state_->send_mouse_motion(buttons, motion.dx, motion.dy, motion.wheel, motion.pan);
    if (!queued) return std::nullopt;
    return receipt(*queued);
}

std::optional<HidSendReceipt> HidSessionEngineHost::send_pointer_report(std::uint64_t report) {
    return queued_receipt(state_->send_direct(mouse_report_kind, low_bytes(report, 6)));
}

std::optional<HidSendReceipt> HidSessionEngineHost::queue_mouse_report(std::span<const std::uint8_t> report) {
    auto queued = state_->send_mouse_reset(std::vector<std::uint8_t>(report.begin(), report.end()));
    if (!queued) return std::nullopt;
    return receipt(*queued);
}

}  // namespace vokta::hid_session
