#pragma once
// How a native engine reaches the world outside its thread: the HID session's keyboard, mouse and
// pointer reports, the app cursor stream to the phone app, and the native input worker's capture
// specification. Called on the engine thread only; no operation waits for the far side, and none
// reports a failure: a refused report simply has no receipt.
#include <cstdint>
#include <optional>
#include <span>

#include "desktop/runtime_engine/engine_bridge/hid_send_receipt.hpp"
#include "desktop/runtime_engine/engine_bridge/native_capture.hpp"

namespace vokta::runtime_engine::engine_bridge {

// Relative mouse motion for the HID session worker, which turns it into mouse reports.
struct MouseMotion {
    std::int64_t dx = 0;
    std::int64_t dy = 0;
    std::int64_t wheel = 0;
    std::int64_t pan = 0;
};

class EngineHost {
public:
    virtual ~EngineHost() = default;

    // The 8-byte boot keyboard report, byte 0 in the low byte, sent at once; all zero releases
    // every key.
    virtual std::optional<HidSendReceipt> send_keyboard_report(std::uint64_t report) = 0;
    virtual std::optional<HidSendReceipt> queue_mouse_motion(std::uint8_t buttons, MouseMotion motion) = 0;
    // The 6-byte absolute pointer report, byte 0 in the low byte, sent at once.
    virtual std::optional<HidSendReceipt> send_pointer_report(std::uint64_t report) = 0;
    // A 5- or 6-byte mouse report queued to the session worker as it is.
    virtual std::optional<HidSendReceipt> queue_mouse_report(std::span<const std::uint8_t> report) = 0;
    virtual void start_app_cursor() = 0;
    // Does nothing when no app cursor stream runs.
    virtual void stop_app_cursor() = 0;
    // Sends the last app cursor position again.
    virtual void refresh_app_cursor() = 0;
    // The worker adopts `spec` for this host's session; later records carry the returned revision.
    virtual std::uint64_t set_capture_spec(const NativeCaptureSpec& spec) = 0;
};

}  // namespace vokta::runtime_engine::engine_bridge
