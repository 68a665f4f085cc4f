// Feeds arbitrary page messages to the shell's message reader: a message is either a call with
// a name and exactly one kind of payload or a refusal, and only an oversized message may name
// the call it refuses.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/window_shell/page_message.hpp"

namespace {

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "page message fuzz: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vokta::platform::window_shell;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto message = read_page_message(text);
    if (!message) {
        require(message.error().too_large == (size > kMaxPageMessageBytes), "a refusal for the wrong reason");
        require(!message.error().id || message.error().too_large, "a malformed message that names a call");
        return 0;
    }
    require((message->payload.json() == nullptr) != (message->payload.bytes() == nullptr),
            "a call with both kinds of payload or none");
    return 0;
}
