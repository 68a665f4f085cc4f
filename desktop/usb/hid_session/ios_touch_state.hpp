#pragma once
// What an iOS bridge session shares between its submit path and its worker: the closed flag
// (also handed to the bridge transport) and the last submitted ten-contact frame with every
// contact lifted, which the worker writes when the session ends.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "desktop/usb/hid_transport/hid_transport.hpp"

namespace vokta::hid_session {

inline constexpr std::size_t ios_frame_size = 50;
using IosFrame = std::array<std::uint8_t, ios_frame_size>;

class IosTouchState {
public:
    // Ten lifted contacts at position 0, numbered 0 to 9 in the upper four bits.
    IosTouchState();

    [[nodiscard]] const hid_transport::ClosedFlag& closed_flag() const { return closed_; }
    [[nodiscard]] bool closed() const { return closed_->load(std::memory_order_acquire); }
    void close() { closed_->store(true, std::memory_order_release); }

    // Stores the frame with bits 0 and 1 of every contact's first byte cleared.
    void remember_frame(std::span<const std::uint8_t, ios_frame_size> frame);
    [[nodiscard]] IosFrame lifted_frame() const;

private:
    hid_transport::ClosedFlag closed_ = std::make_shared<std::atomic<bool>>(false);
    // A leaf lock, taken briefly for the copy.
    mutable std::mutex mutex_;
    IosFrame frame_{};
};

}  // namespace vokta::hid_session
