#pragma once
// The native input worker's message queue: raw packets from the desktop backend's thread, wake
// requests from the engine and the commands, and the close request that ends the worker. Mouse
// packets that carry only motion may be dropped when the worker falls a capacity behind; keys,
// buttons, wheel steps, device and foreground changes, wakes and the close are always delivered.
#include <chrono>
#include <cstddef>
#include <optional>
#include <variant>

#include "common/bounded_channel.hpp"
#include "platform/native_input_desktop.hpp"

namespace vokta::native_input {

struct WakeMessage {};
struct CloseMessage {};

using WorkerMessage = std::variant<platform::RawInputMessage, WakeMessage, CloseMessage>;

// Half a second of an 8 kHz mouse.
inline constexpr std::size_t worker_inbox_capacity = 4096;

// How a message goes through the inbox when it is full.
common::Delivery delivery_of(const WorkerMessage& message);

class WorkerInbox final : public platform::RawInputSink {
public:
    explicit WorkerInbox(std::size_t capacity = worker_inbox_capacity) : channel_(capacity) {}

    void post(platform::RawInputMessage message) override { push(std::move(message)); }
    // False when the message was dropped (see delivery_of).
    bool push(WorkerMessage message);
    // The oldest message, or none once the deadline passed.
    std::optional<WorkerMessage> pop(std::chrono::steady_clock::time_point deadline) {
        return channel_.pop_wait(deadline);
    }
    [[nodiscard]] common::ChannelCounters counters() const { return channel_.counters(); }

private:
    common::BoundedChannel<WorkerMessage> channel_;
};

}  // namespace vokta::native_input
