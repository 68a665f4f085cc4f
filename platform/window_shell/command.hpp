#pragma once
// One call from a page to the native side: a name, one argument payload and a reply channel that
// answers exactly once, from whichever thread finishes the work.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/json/value.hpp"

namespace vokta::platform::window_shell {

// A page can send a JSON value or raw bytes (an ArrayBuffer or typed array).
using BytesPayload = std::vector<std::uint8_t>;

// The argument of one call. The JSON value sits behind a pointer, so that this header (and every
// user of the shell) needs only the JSON forward declarations.
class Payload {
public:
    Payload();  // an empty JSON object
    Payload(json::Value value);
    Payload(BytesPayload bytes);

    const json::Value* json() const;    // null when the page sent bytes
    const BytesPayload* bytes() const;  // null when the page sent JSON

private:
    std::shared_ptr<const json::Value> json_;
    BytesPayload bytes_;
};

class CommandReply {
public:
    // Receives the one answer: success with JSON text, or failure with JSON text of the error.
    using Sink = std::function<void(bool success, std::string json_text)>;

    explicit CommandReply(Sink sink);

    // The first answer wins; later ones are dropped. Safe from any thread.
    void resolve(std::string json_text) const;
    void reject(const json::Value& error) const;
    void reject_text(std::string_view message) const;  // a JSON string
    bool answered() const;

private:
    struct State;
    void deliver(bool success, std::string json_text) const;
    std::shared_ptr<State> state_;
};

struct CommandCall {
    std::string name;
    Payload payload;
    std::string window_label;  // the calling window: "main", "mapping", "native-probe"
    CommandReply reply;
};

}  // namespace vokta::platform::window_shell
