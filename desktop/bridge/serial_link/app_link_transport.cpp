#include "desktop/bridge/serial_link/app_link_transport.hpp"

#include <utility>

#include "desktop/bridge/serial_link/link_ops.hpp"
#include "desktop/bridge/serial_link/serial_link.hpp"

namespace vokta::serial_link {

namespace {

std::expected<void, AppLinkError> as_applink_result(const WriteResult& result) {
    if (!result) {
        return std::unexpected(to_applink_error(result.error()));
    }
    return {};
}

}  // namespace

std::string AppLinkError::to_string() const {
    switch (kind) {
        case Kind::timed_out: return "link timeout";
        case Kind::closed: return "link closed";
        case Kind::io: break;
    }
    return "link io: " + text;
}

AppLinkError to_applink_error(const WriteError& error) {
    switch (sort_of(error)) {
        case WriteErrorSort::not_found:
        case WriteErrorSort::not_connected:
        case WriteErrorSort::broken_pipe: return AppLinkError::closed();
        case WriteErrorSort::timed_out: return AppLinkError::timed_out();
        case WriteErrorSort::connection_reset:
        case WriteErrorSort::connection_aborted:
        case WriteErrorSort::other: break;
    }
    return AppLinkError::io(error.message);
}

SerialAppLinkTransport::SerialAppLinkTransport(std::shared_ptr<SerialLink> link) : link_(std::move(link)) {}

std::expected<void, AppLinkError> SerialAppLinkTransport::write(std::span<const std::uint8_t> frame) {
    return as_applink_result(write_downlink(*link_, frame, std::nullopt, false));
}

std::expected<void, AppLinkError> SerialAppLinkTransport::write_cursor(std::span<const std::uint8_t> frame,
                                                                       std::uint8_t latest_wins,
                                                                       std::uint64_t stamp_us) {
    return as_applink_result(write_downlink(*link_, frame, stamp_us, latest_wins != 0));
}

std::expected<std::vector<std::uint8_t>, AppLinkError> SerialAppLinkTransport::recv(std::chrono::nanoseconds timeout) {
    if (!link_->state->open.load(std::memory_order_acquire)) {
        return std::unexpected(AppLinkError::closed());
    }
    auto frame = link_->state->frames.receive(timeout);
    return frame ? std::move(*frame) : std::vector<std::uint8_t>{};
}

}  // namespace vokta::serial_link
