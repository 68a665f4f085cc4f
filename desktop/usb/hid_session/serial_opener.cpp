#include "desktop/usb/hid_session/serial_opener.hpp"

#include <utility>

#include "desktop/usb/hid_transport/serial_hid_transport.hpp"

namespace vokta::hid_session {

namespace {

class BridgeIosLink final : public IosLink {
public:
    explicit BridgeIosLink(std::shared_ptr<serial_link::SerialLink> link) : link_(std::move(link)) {}

    [[nodiscard]] BridgePeerView peer() const override {
        const serial_link::BridgePeerStatus status = serial_link::peer_status(*link_);
        return BridgePeerView{.alive = link_->state->open.load(std::memory_order_acquire),
                              .ios_profile = status.ios_profile == serial_link::IosProfile::ios,
                              .hid_connected = status.hid_connected == serial_link::HidConnected::yes,
                              .session_generation = status.session_epoch};
    }

private:
    std::shared_ptr<serial_link::SerialLink> link_;
};

}  // namespace

std::shared_ptr<IosLink> ios_link_over(std::shared_ptr<serial_link::SerialLink> link) {
    return std::make_shared<BridgeIosLink>(std::move(link));
}

SerialOpener serial_opener(std::shared_ptr<serial_link::BridgeLinkRegistry> registry) {
    return [registry = std::move(registry)](const std::string& port,
                                            const DeviceKinds& kinds) -> std::expected<OpenedTransport, std::string> {
        auto transport = hid_transport::open_serial(*registry, port, kinds);
        if (!transport) {
            return std::unexpected(std::move(transport.error()));
        }
        OpenedTransport opened;
        if ((*transport)->ios_mode()) {
            opened.ios_link = ios_link_over((*transport)->link());
            opened.ios_generation = (*transport)->session_generation();
        }
        opened.transport = std::move(*transport);
        return opened;
    };
}

}  // namespace vokta::hid_session
