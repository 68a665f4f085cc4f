#pragma once
// The native input worker's message queue: raw packets from the desktop backend's thread, wake
// requests from the engine and the commands, and the close request that ends the worker.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <variant>

#include "platform/native_input_desktop.hpp"

namespace vokta::native_input {

struct WakeMessage {};
struct CloseMessage {};

using WorkerMessage = std::variant<platform::RawInputMessage, WakeMessage, CloseMessage>;

class WorkerInbox final : public platform::RawInputSink {
public:
    void post(platform::RawInputMessage message) override { push(std::move(message)); }
    void push(WorkerMessage message);
    // The oldest message, or none once the deadline passed.
    std::optional<WorkerMessage> pop(std::chrono::steady_clock::time_point deadline);

private:
    // A leaf lock.
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<WorkerMessage> messages_;
};

}  // namespace vokta::native_input
