#include "desktop/usb/hid_session/ios_touch_state.hpp"

#include <algorithm>

#include "desktop/usb/hid_session/worker_message.hpp"

namespace vokta::hid_session {

namespace {
constexpr std::uint8_t down_bits = 0x03;
}  // namespace

IosTouchState::IosTouchState() {
    for (std::size_t slot = 0; slot < 10; ++slot) {
        frame_[slot * contact_record_size] = static_cast<std::uint8_t>(slot << 4);
    }
}

void IosTouchState::remember_frame(std::span<const std::uint8_t, ios_frame_size> frame) {
    IosFrame lifted{};
    std::copy(frame.begin(), frame.end(), lifted.begin());
    for (std::size_t slot = 0; slot < 10; ++slot) {
        lifted[slot * contact_record_size] = static_cast<std::uint8_t>(lifted[slot * contact_record_size] & ~down_bits);
    }
    const std::scoped_lock lock(mutex_);
    frame_ = lifted;
}

IosFrame IosTouchState::lifted_frame() const {
    const std::scoped_lock lock(mutex_);
    return frame_;
}

}  // namespace vokta::hid_session
