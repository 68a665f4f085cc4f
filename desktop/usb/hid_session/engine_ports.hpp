#pragma once
// The engine's ways into the HID session: the touch output sink's session port and the four
// HID operations of the engine host. Both find the session afresh at every call.
#include <memory>

#include "desktop/runtime_engine/engine_bridge/engine_host.hpp"
#include "desktop/runtime_engine/engine_bridge/hid_touch_output_sink.hpp"
#include "desktop/usb/hid_session/hid_session_state.hpp"

namespace vokta::hid_session {

class SessionTouchPort final : public runtime_engine::engine_bridge::TouchSession {
public:
    explicit SessionTouchPort(std::shared_ptr<HidSessionState> state) : state_(std::move(state)) {}

    // A dropped move answers "move_backpressure".
    std::expected<runtime_engine::engine_bridge::HidSendReceipt, std::string> send_report(
        std::uint16_t kind, std::vector<std::uint8_t> report) override;
    std::expected<std::uint64_t, std::string> ios_submit_handle() override;
    // A dropped move is an accepted frame without a receipt.
    runtime_engine::engine_bridge::IosSubmitOutcome send_ios(std::vector<std::uint8_t> report,
                                                             std::uint64_t generation) override;
    void send_ios_cleanup(std::optional<std::uint64_t> generation) override;

private:
    std::shared_ptr<HidSessionState> state_;
};

// The engine host's keyboard, motion, pointer and mouse-reset slots; the slots of other
// subsystems are left to the host that derives from it.
class HidSessionEngineHost : public runtime_engine::engine_bridge::EngineHost {
public:
    explicit HidSessionEngineHost(std::shared_ptr<HidSessionState> state) : state_(std::move(state)) {}

    std::optional<runtime_engine::engine_bridge::HidSendReceipt> send_keyboard_report(std::uint64_t report) final;
    std::optional<runtime_engine::engine_bridge::HidSendReceipt> queue_mouse_motion(
        std::uint8_t buttons, runtime_engine::engine_bridge::MouseMotion motion) final;
    std::optional<runtime_engine::engine_bridge::HidSendReceipt> send_pointer_report(std::uint64_t report) final;
    std::optional<runtime_engine::engine_bridge::HidSendReceipt> queue_mouse_report(
        std::span<const std::uint8_t> report) final;

private:
    std::shared_ptr<HidSessionState> state_;
};

}  // namespace vokta::hid_session
