#include "desktop/input/native_input/worker_inbox.hpp"

#include <utility>

namespace vokta::native_input {

common::Delivery delivery_of(const WorkerMessage& message) {
    const auto* raw = std::get_if<platform::RawInputMessage>(&message);
    const auto* mouse = raw != nullptr ? std::get_if<platform::RawMousePacket>(&raw->body) : nullptr;
    const bool motion_only = mouse != nullptr && mouse->button_flags == 0;
    return motion_only ? common::Delivery::MayDrop : common::Delivery::MustDeliver;
}

bool WorkerInbox::push(WorkerMessage message) {
    const common::Delivery delivery = delivery_of(message);
    return channel_.push(std::move(message), delivery);
}

}  // namespace vokta::native_input
