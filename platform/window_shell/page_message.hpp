#pragma once
// One call from a page as the bridge script posts it: {"id":N,"cmd":"name"} with either
// "payload" (any JSON) or "bytes" (Base64). A message over 16 MiB is refused unread; the largest
// call the web app makes, a base-map upload of an 8 MiB image in Base64, fits.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/window_shell/command.hpp"

namespace vokta::platform::window_shell {

inline constexpr std::size_t kMaxPageMessageBytes = 16 * 1024 * 1024;

struct PageMessage {
    std::uint64_t id = 0;
    std::string name;
    Payload payload;
};

struct PageMessageFault {
    bool too_large = false;
    // The call's id where an oversized message still shows it, so the page hears why its call
    // failed rather than waiting for an answer.
    std::optional<std::uint64_t> id;
    std::string text;
};

std::expected<PageMessage, PageMessageFault> read_page_message(std::string_view text);

}  // namespace vokta::platform::window_shell
