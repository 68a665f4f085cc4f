#include "desktop/cursor_link/bridge_attachment.hpp"

#include <algorithm>

#include "desktop/bridge/app_link/data_route.hpp"
#include "desktop/bridge/framed_bulk/framed_sender.hpp"
#include "desktop/cursor_link/dispatcher.hpp"
#include "desktop/cursor_link/image_transfer.hpp"
#include "desktop/cursor_link/link_status.hpp"

namespace vokta::cursor_link {
namespace {

constexpr std::array<std::string_view, 2> kDesktopFeatures{kUsbLinkFeature, kBlobFeature};

bool offers(std::span<const std::string> features, std::string_view tag) {
    return std::find(features.begin(), features.end(), tag) != features.end();
}

}  // namespace

std::span<const std::string_view> desktop_features() { return kDesktopFeatures; }

bool feature_negotiated(std::span<const std::string> phone_features, std::string_view tag) {
    const bool offered = offers(phone_features, tag) || (tag == kBlobFeature && offers(phone_features, "blob-v1")) ||
                         (tag == kUsbLinkFeature && offers(phone_features, "usb-link-v1"));
    return offered && std::find(kDesktopFeatures.begin(), kDesktopFeatures.end(), tag) != kDesktopFeatures.end();
}

void attach_usb_link(CursorLinkState& state, std::uint64_t generation,
                     std::shared_ptr<framed_bulk::FramedSender> sender) {
    std::optional<BridgeLink> released;
    {
        auto fields = state.lock();
        released = std::exchange(fields->bridge_link, BridgeLink{std::move(sender), generation});
    }
    state.wake_stream();
}

void detach_usb_link(CursorLinkState& state, std::uint64_t generation) {
    std::optional<BridgeLink> released;
    {
        auto fields = state.lock();
        if (!fields->bridge_link || fields->bridge_link->generation != generation) {
            return;
        }
        released = std::exchange(fields->bridge_link, std::nullopt);
    }
    state.wake_stream();
}

void on_usb_link_down(CursorLink& link, AppHandle& app, std::uint64_t generation) {
    CursorLinkState& state = link.state();
    std::optional<BridgeLink> released;
    bool was_live = false;
    {
        auto fields = state.lock();
        if (!fields->bridge_link || fields->bridge_link->generation != generation) {
            return;
        }
        released = std::exchange(fields->bridge_link, std::nullopt);
        if (fields->peer && fields->peer->bridge_clock) {
            fields->peer->bridge_clock.reset();
            fields->switch_reason = SwitchReason::UsbLost;
            was_live = true;
        }
    }
    state.wake_stream();
    if (!was_live) {
        return;
    }
    link.cal_log("PC", "usb link down (usbLost)");
    emit_link_status(state, app, SwitchReason::UsbLost);
}

CursorLinkHooks::CursorLinkHooks(std::shared_ptr<CursorLink> link, AppHandle& app)
    : link_(std::move(link)), app_(app) {}

void CursorLinkHooks::attach_usb_link(std::uint64_t generation, std::shared_ptr<framed_bulk::FramedSender> sender) {
    cursor_link::attach_usb_link(link_->state(), generation, std::move(sender));
}

void CursorLinkHooks::detach_usb_link(std::uint64_t generation) {
    cursor_link::detach_usb_link(link_->state(), generation);
}

void CursorLinkHooks::on_usb_message(std::uint64_t generation, const std::shared_ptr<framed_bulk::FramedSender>& sender,
                                     app_link::BlobReceiver& blobs, const app_link::AppLinkMessage& message) {
    on_usb_blob_frame(*link_, app_, generation, sender, blobs, message);
}

void CursorLinkHooks::on_usb_idle_tick(std::uint64_t generation,
                                       const std::shared_ptr<framed_bulk::FramedSender>& sender,
                                       app_link::BlobReceiver& blobs) {
    on_usb_blob_error(*link_, app_, generation, sender, blobs);
}

void CursorLinkHooks::on_usb_link_down(std::uint64_t generation) {
    cursor_link::on_usb_link_down(*link_, app_, generation);
}

}  // namespace vokta::cursor_link
