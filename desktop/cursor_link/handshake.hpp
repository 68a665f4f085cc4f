#pragma once
// HELLO and PING: how a phone becomes the linked phone, by the bridge feature tag over the
// bridge, or by its pairing secret or a live pairing code over the LAN.
#include <string_view>

#include "desktop/cursor_link/cursor_link.hpp"
#include "desktop/cursor_link/identity_records.hpp"

namespace vokta::cursor_link {

// The hello document; anything that is not one is an old app's hello whose model is the text.
AppHandshake read_hello(std::string_view rest);

void handle_hello(CursorLink& link, std::string_view arg, std::string_view rest, const MessageOrigin& origin,
                  AppHandle& app);
void handle_ping(CursorLink& link, std::string_view arg, const MessageOrigin& origin, AppHandle& app);

}  // namespace vokta::cursor_link
