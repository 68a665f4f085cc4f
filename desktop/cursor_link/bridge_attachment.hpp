#pragma once
// The bridge data route's link to the phone app as the cursor link sees it: attached with the
// route's framed sender, detached or lost, each report naming the link's generation so a late
// one about an older link changes nothing. Also the feature tags by which desktop and phone
// agree what the bridge route may carry.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "desktop/bridge/framed_bulk/usb_link_hooks.hpp"
#include "desktop/cursor_link/cursor_link.hpp"

namespace vokta::cursor_link {

inline constexpr std::string_view kUsbLinkFeature = "esp32-usb-link-v1";
inline constexpr std::string_view kBlobFeature = kBlobExtension;

// The desktop's feature tags, in the order the handshake lists them.
std::span<const std::string_view> desktop_features();

// Whether the phone offers the tag (itself, or its short form "usb-link-v1" / "blob-v1") and the
// desktop supports it.
bool feature_negotiated(std::span<const std::string> phone_features, std::string_view tag);

void attach_usb_link(CursorLinkState& state, std::uint64_t generation,
                     std::shared_ptr<framed_bulk::FramedSender> sender);
void detach_usb_link(CursorLinkState& state, std::uint64_t generation);
// The route's reader ended: detaches, and ends the phone's bridge route when it was live there.
void on_usb_link_down(CursorLink& link, AppHandle& app, std::uint64_t generation);

// What the bridge data route calls: the phone's messages and the reader's quiet reads go to the
// image transfer, which hands texts on to the dispatcher.
class CursorLinkHooks final : public framed_bulk::UsbLinkHooks {
public:
    CursorLinkHooks(std::shared_ptr<CursorLink> link, AppHandle& app);

    void attach_usb_link(std::uint64_t generation, std::shared_ptr<framed_bulk::FramedSender> sender) override;
    void detach_usb_link(std::uint64_t generation) override;
    void on_usb_message(std::uint64_t generation, const std::shared_ptr<framed_bulk::FramedSender>& sender,
                        app_link::BlobReceiver& blobs, const app_link::AppLinkMessage& message) override;
    void on_usb_idle_tick(std::uint64_t generation, const std::shared_ptr<framed_bulk::FramedSender>& sender,
                          app_link::BlobReceiver& blobs) override;
    void on_usb_link_down(std::uint64_t generation) override;

private:
    const std::shared_ptr<CursorLink> link_;
    AppHandle& app_;
};

}  // namespace vokta::cursor_link
