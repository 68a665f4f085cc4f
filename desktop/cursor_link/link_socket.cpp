#include "desktop/cursor_link/link_socket.hpp"

namespace vokta::cursor_link {
namespace {

class UdpLinkSocket final : public LinkSocket {
public:
    UdpLinkSocket(std::unique_ptr<platform::UdpSocket> socket, std::shared_ptr<platform::WakeEvent> wake)
        : socket_(std::move(socket)), wake_(std::move(wake)) {}

    platform::Result<void> send_to(const LanAddress& to, std::span<const std::uint8_t> bytes) override {
        return socket_->send_to(to_udp_address(to), bytes);
    }
    platform::Result<void> set_receive_timeout(std::chrono::milliseconds timeout) override {
        return socket_->set_receive_timeout(timeout);
    }
    platform::Result<std::uint16_t> local_port() override { return socket_->local_port(); }
    std::expected<Datagram, ReceiveFailure> receive(std::span<std::uint8_t> buffer,
                                                    std::optional<std::chrono::milliseconds> wait) override {
        auto got = socket_->receive_or_wake(buffer, *wake_, wait);
        if (!got) {
            return std::unexpected(got.error().kind);
        }
        return Datagram{got->size, to_lan_address(got->from)};
    }
    void wake() override { (void)wake_->signal(); }

private:
    const std::unique_ptr<platform::UdpSocket> socket_;
    const std::shared_ptr<platform::WakeEvent> wake_;
};

}  // namespace

LanAddress to_lan_address(const platform::UdpAddress& address) {
    LanAddress out;
    out.family = address.family == platform::UdpAddress::Family::V6 ? LanAddress::Family::V6 : LanAddress::Family::V4;
    out.bytes = address.bytes;
    out.port = address.port;
    out.flow_info = address.flow_info;
    out.scope_id = address.scope_id;
    return out;
}

platform::UdpAddress to_udp_address(const LanAddress& address) {
    platform::UdpAddress out;
    out.family = address.family == LanAddress::Family::V6 ? platform::UdpAddress::Family::V6
                                                          : platform::UdpAddress::Family::V4;
    out.bytes = address.bytes;
    out.port = address.port;
    out.flow_info = address.flow_info;
    out.scope_id = address.scope_id;
    return out;
}

SocketOpener udp_socket_opener() {
    return [](std::uint16_t port) -> platform::Result<std::shared_ptr<LinkSocket>> {
        auto socket = platform::bind_udp_v4(port);
        if (!socket) {
            return std::unexpected(socket.error());
        }
        auto wake = platform::create_wake_event();
        if (!wake) {
            return std::unexpected(wake.error());
        }
        return std::make_shared<UdpLinkSocket>(std::move(*socket), std::move(*wake));
    };
}

}  // namespace vokta::cursor_link
