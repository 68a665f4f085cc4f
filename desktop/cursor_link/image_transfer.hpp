#pragma once
// What the phone sends through the bridge, as the cursor link takes it from the bridge route's
// reader: texts go to the dispatcher, and the blob records of a screenshot are fed to the link's
// blob receiver (2 MiB at most), reported on "vokta://usb-blob", given up after 20 s of silence,
// and the finished image handed to the upload service on a thread of its own.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "desktop/bridge/app_link/blob_receiver.hpp"
#include "desktop/cursor_link/cursor_link.hpp"

namespace vokta::cursor_link {

inline constexpr std::size_t kUsbImageCap = 2U * 1024U * 1024U;
inline constexpr std::chrono::seconds kBlobStall{20};
inline constexpr std::string_view kBlobStalled = "blob_stalled";

// "vokta-usb." and "webp" for exactly "image/webp", "png" for exactly "image/png", else "jpg".
std::string usb_image_name(std::string_view content_type);

// Every message the reader decodes; a message of a link that is not the attached one is dropped.
void on_usb_blob_frame(CursorLink& link, AppHandle& app, std::uint64_t generation,
                       const std::shared_ptr<framed_bulk::FramedSender>& sender, app_link::BlobReceiver& blobs,
                       const app_link::AppLinkMessage& message);
// Every read that ended without a message: the stall watch of a running transfer.
void on_usb_blob_error(CursorLink& link, AppHandle& app, std::uint64_t generation,
                       const std::shared_ptr<framed_bulk::FramedSender>& sender, app_link::BlobReceiver& blobs);
void on_usb_blob_result(CursorLink& link, AppHandle& app, const std::shared_ptr<framed_bulk::FramedSender>& sender,
                        app_link::BlobOutcome outcome);

}  // namespace vokta::cursor_link
