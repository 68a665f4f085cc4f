#pragma once
// Who may write to the report stream: a peer on this machine's own loopback address, a browser
// page of the application's own origin, and a first message that is the session's token.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/error.hpp"
#include "platform/random.hpp"
#include "platform/window_shell/app_origin.hpp"

namespace vokta::hid_stream {

// The origin the window shell serves the web app under.
inline constexpr std::string_view app_origin = platform::window_shell::kAppOrigin;

// 32 lower-case hexadecimal digits holding 128 bits of the random source.
platform::Result<std::string> make_stream_token(platform::RandomSource& random);

// Whether `presented` is exactly the token, compared in time independent of the bytes.
bool token_matches(std::span<const std::uint8_t> presented, std::string_view token);

// Only 127.0.0.1 and ::1 are served; other loopback addresses such as 127.0.0.2 are not.
bool served_peer(std::string_view address);

// A request without an Origin header comes from a program, not a page, and is let through.
bool origin_allowed(std::optional<std::string_view> origin, std::span<const std::string> allowed);

}  // namespace vokta::hid_stream
