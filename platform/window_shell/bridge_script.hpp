#pragma once
// The script the shell injects into every page before the page's own scripts: the bridge object
// window.__VOKTA_IPC__ (invoke, listen, emit, emitTo, the window's label), the opener's link
// handling and the drag regions of undecorated windows.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vokta::platform::window_shell {

// The name of the page-to-native message channel.
inline constexpr std::string_view kMessageChannel = "vokta";

std::string bridge_script(std::string_view window_label);

// The native-to-page calls: an answer to call `id`, and one event for the listed listeners.
std::string answer_script(std::uint64_t id, bool success, std::string_view json_text);
std::string event_script(std::string_view event, const std::vector<std::uint64_t>& listener_ids,
                         std::string_view payload_json);

}  // namespace vokta::platform::window_shell
