#pragma once
// What the session recorder needs of the link to the phone app: the data route and cursor rate
// it runs at, and a way to ask the phone app to restart or report its cursor arrival figures.
// The phone's answers come back through the serial diagnostics' arrival slots.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace vokta::diag_session {

class PhoneDiagnostics {
public:
    virtual ~PhoneDiagnostics() = default;
    // "lan" or "esp32Usb".
    [[nodiscard]] virtual std::string route() const = 0;
    // 125, or 60 in some peer and route states.
    [[nodiscard]] virtual std::uint32_t cursor_target_hz() const = 0;
    // Sends "CDIAGREQ <kind> <run id> hz=<rate>"; "no_peer" when no phone app is connected.
    virtual std::expected<void, std::string> request_phone_diagnostics(std::string_view kind,
                                                                       std::optional<std::string_view> run_id) = 0;
};

// The request's text as the phone app reads it.
std::string diagnostics_request_text(std::string_view kind, std::optional<std::string_view> run_id,
                                     std::uint32_t target_hz);

}  // namespace vokta::diag_session
