#pragma once
// What the bridge data route tells the cursor link about the route's link to the phone app.
// Every call carries the generation of the route it comes from; the cursor link heeds only the
// generation attached last, so a late call from an old route's reader changes nothing.
#include <cstdint>
#include <memory>

#include "desktop/bridge/app_link/app_link_message.hpp"
#include "desktop/bridge/app_link/blob_receiver.hpp"
#include "desktop/bridge/framed_bulk/framed_sender.hpp"

namespace vokta::framed_bulk {

class UsbLinkHooks {
public:
    virtual ~UsbLinkHooks() = default;
    // A route opened: its sender (frame limit 247) is the one to send through from now on.
    virtual void attach_usb_link(std::uint64_t generation, std::shared_ptr<FramedSender> sender) = 0;
    virtual void detach_usb_link(std::uint64_t generation) = 0;
    // Called on the route's reader thread, which owns the blob receiver.
    virtual void on_usb_message(std::uint64_t generation, const std::shared_ptr<FramedSender>& sender,
                                app_link::BlobReceiver& blobs, const app_link::AppLinkMessage& message) = 0;
    // Every quiet read of the reader (200 ms without a message): the cursor link's idle check.
    virtual void on_usb_idle_tick(std::uint64_t generation, const std::shared_ptr<FramedSender>& sender,
                                  app_link::BlobReceiver& blobs) = 0;
    // The route's reader ended.
    virtual void on_usb_link_down(std::uint64_t generation) = 0;
};

}  // namespace vokta::framed_bulk
