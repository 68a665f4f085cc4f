#pragma once
// The byte link the app-link layer talks to the phone app over, and its form over a bridge
// serial link: frames go down in downlink envelopes, and come back as the reader cut them from
// the bridge's uplink.
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "desktop/bridge/serial_link/serial_writer.hpp"

namespace vokta::serial_link {

struct SerialLink;

struct AppLinkError {
    enum class Kind : std::uint8_t { timed_out, closed, io };
    Kind kind = Kind::io;
    std::string text;  // io only

    static AppLinkError timed_out() { return {Kind::timed_out, {}}; }
    static AppLinkError closed() { return {Kind::closed, {}}; }
    static AppLinkError io(std::string text) { return {Kind::io, std::move(text)}; }

    // "link timeout", "link closed", "link io: <text>"
    [[nodiscard]] std::string to_string() const;
    friend bool operator==(const AppLinkError&, const AppLinkError&) = default;
};

// A link gone is closed, a time-out stays one, anything else is an I/O fault with its text.
AppLinkError to_applink_error(const WriteError& error);

class AppLinkTransport {
public:
    virtual ~AppLinkTransport() = default;
    virtual std::expected<void, AppLinkError> write(std::span<const std::uint8_t> frame) = 0;
    // A cursor frame: `latest_wins` non-zero lets a newer frame replace it while it waits;
    // `stamp_us` is when its sample was taken, on the cursor stream's clock.
    virtual std::expected<void, AppLinkError> write_cursor(std::span<const std::uint8_t> frame,
                                                           std::uint8_t latest_wins, std::uint64_t stamp_us) = 0;
    // The oldest frame that came in, waiting up to `timeout`; empty when none came in time.
    virtual std::expected<std::vector<std::uint8_t>, AppLinkError> recv(std::chrono::nanoseconds timeout) = 0;
};

class SerialAppLinkTransport final : public AppLinkTransport {
public:
    explicit SerialAppLinkTransport(std::shared_ptr<SerialLink> link);

    std::expected<void, AppLinkError> write(std::span<const std::uint8_t> frame) override;
    std::expected<void, AppLinkError> write_cursor(std::span<const std::uint8_t> frame, std::uint8_t latest_wins,
                                                   std::uint64_t stamp_us) override;
    // Closed at once when the link's reader has ended.
    std::expected<std::vector<std::uint8_t>, AppLinkError> recv(std::chrono::nanoseconds timeout) override;

private:
    std::shared_ptr<SerialLink> link_;
};

}  // namespace vokta::serial_link
