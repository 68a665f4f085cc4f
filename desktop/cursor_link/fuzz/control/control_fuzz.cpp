// Feeds arbitrary bytes as one request line of the raw-test control channel, on a link with no
// phone and no raw test, so no command waits. Checks what the console tool relies on: the reply
// is one compact JSON line with "error", "ok" and "status" in that order, ok true exactly when
// error is null, and a web request is never taken for a command.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "desktop/cursor_link/control_server.hpp"
#include "desktop/cursor_link/fuzz/linked_link.hpp"

#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vokta::cursor_link;
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const ControlRequest request = parse_control_request(line);
    if (looks_like_http(line) && !std::holds_alternative<control::Invalid>(request)) std::abort();

    static const auto link = std::make_shared<CursorLink>(std::make_shared<CursorLinkState>(), [] {
        LinkServices services;
        services.cal_log = [](std::string_view, std::string_view) {};
        return services;
    }());
    const ControlReply reply = run_control_request(*link, request);
    if (reply.ok == reply.error.has_value()) std::abort();
    const std::string text = control_reply_text(reply);
    if (!text.ends_with('\n') || text.find('\n') != text.size() - 1) std::abort();
    if (!text.starts_with(reply.ok ? R"({"error":null,"ok":true,"status":{"active":false,)" : R"({"error":")")) {
        std::abort();
    }
    return 0;
}
