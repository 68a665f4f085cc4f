#include "platform/window_shell/command.hpp"

#include <mutex>

#include <nlohmann/json.hpp>

namespace vokta::platform::window_shell {

Payload::Payload() : Payload(json::Value::object()) {}

Payload::Payload(json::Value value) : json_(std::make_shared<const json::Value>(std::move(value))) {}

Payload::Payload(BytesPayload bytes) : bytes_(std::move(bytes)) {}

const json::Value* Payload::json() const { return json_.get(); }

const BytesPayload* Payload::bytes() const { return json_ ? nullptr : &bytes_; }

struct CommandReply::State {
    std::mutex mutex;  // guards sink; a leaf lock, the sink runs outside it
    Sink sink;
};

CommandReply::CommandReply(Sink sink) : state_(std::make_shared<State>()) { state_->sink = std::move(sink); }

void CommandReply::deliver(bool success, std::string json_text) const {
    Sink sink;
    {
        const std::scoped_lock lock(state_->mutex);
        sink = std::exchange(state_->sink, nullptr);
    }
    if (sink) {
        sink(success, std::move(json_text));
    }
}

void CommandReply::resolve(std::string json_text) const { deliver(true, std::move(json_text)); }

void CommandReply::reject(const json::Value& error) const { deliver(false, json::to_string(error)); }

void CommandReply::reject_text(std::string_view message) const { reject(json::Value(std::string(message))); }

bool CommandReply::answered() const {
    const std::scoped_lock lock(state_->mutex);
    return !state_->sink;
}

}  // namespace vokta::platform::window_shell
