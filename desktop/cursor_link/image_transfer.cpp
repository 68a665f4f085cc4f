#include "desktop/cursor_link/image_transfer.hpp"

#include "common/log/log.hpp"
#include "common/text.hpp"
#include "common/utf8.hpp"
#include "desktop/bridge/framed_bulk/framed_sender.hpp"
#include "desktop/cursor_link/dispatcher.hpp"
#include "desktop/cursor_link/log_target.hpp"
#include "platform/window_shell/shell.hpp"

namespace vokta::cursor_link {
namespace {

bool attached(CursorLinkState& state, std::uint64_t generation) {
    const auto fields = state.lock();
    return fields->bridge_link && fields->bridge_link->generation == generation;
}

bool is_blob_record(const app_link::AppLinkMessage& message) {
    return std::holds_alternative<app_link::message::BlobBegin>(message) ||
           std::holds_alternative<app_link::message::BlobChunk>(message) ||
           std::holds_alternative<app_link::message::BlobEnd>(message) ||
           std::holds_alternative<app_link::message::BlobAck>(message);
}

std::string route_kind(const std::shared_ptr<framed_bulk::FramedSender>& sender) {
    return std::string(app_link::route_word(sender ? sender->kind() : app_link::DataRoute::Esp32Usb));
}

void emit_progress(AppHandle& app, BlobTransferProgress progress) {
    (void)app.emit(kBlobEvent, payload_text(progress));
}

void hand_on(CursorLink& link, AppHandle& app, std::string file_name, std::vector<std::uint8_t> bytes) {
    const auto& ingest = link.services().ingest_usb_image;
    if (!ingest) {
        VOKTA_LOG_INFO(log_target, "usb image not handed on: no upload service", {"file", file_name});
        return;
    }
    auto spawned = link.state().threads.spawn("vokta-usb-ingest", [&app, ingest, file_name = std::move(file_name),
                                                                   bytes = std::move(bytes)]() mutable {
        ingest(app, file_name, std::move(bytes), "en-US");
    });
    if (!spawned) {
        VOKTA_LOG_WARN(log_target, "usb image dropped: the ingest thread did not start",
                       {"error", spawned.error().text});
    }
}

}  // namespace

std::string usb_image_name(std::string_view content_type) {
    if (content_type == "image/webp") return "vokta-usb.webp";
    if (content_type == "image/png") return "vokta-usb.png";
    return "vokta-usb.jpg";
}

void on_usb_blob_frame(CursorLink& link, AppHandle& app, std::uint64_t generation,
                       const std::shared_ptr<framed_bulk::FramedSender>& sender, app_link::BlobReceiver& blobs,
                       const app_link::AppLinkMessage& message) {
    if (!sender || !attached(link.state(), generation)) {
        return;
    }
    if (const auto* text = std::get_if<app_link::message::Text>(&message)) {
        const std::string decoded = common::decode_utf8_lossy(
            std::string_view(reinterpret_cast<const char*>(text->bytes.data()), text->bytes.size()));
        const BridgeOrigin origin{sender, sender->kind() == app_link::DataRoute::Esp32Usb};
        dispatch_message(link, common::trim(decoded), origin, app);
        return;
    }
    if (!is_blob_record(message)) {
        return;
    }
    if (!link.state().peer_has_extension(kBlobExtension)) {
        link.cal_log("PC", "rx USB blob dropped: peer did not negotiate esp32-blob-v1");
        VOKTA_LOG_WARN(log_target, "usb blob dropped: peer did not negotiate esp32-blob-v1");
        return;
    }
    on_usb_blob_result(link, app, sender, blobs.handle(message, link.now(), kUsbImageCap));
}

void on_usb_blob_error(CursorLink& link, AppHandle& app, std::uint64_t generation,
                       const std::shared_ptr<framed_bulk::FramedSender>& sender, app_link::BlobReceiver& blobs) {
    if (!attached(link.state(), generation) || !blobs.receiving()) {
        return;
    }
    const auto last = blobs.last_activity();
    const Instant now = link.now();
    if (!last || now < *last || std::chrono::duration_cast<std::chrono::seconds>(now - *last) < kBlobStall) {
        return;
    }
    blobs.abandon();
    on_usb_blob_result(link, app, sender, app_link::blob_outcome::Failed{kBlobStalled});
}

void on_usb_blob_result(CursorLink& link, AppHandle& app, const std::shared_ptr<framed_bulk::FramedSender>& sender,
                        app_link::BlobOutcome outcome) {
    namespace outcomes = app_link::blob_outcome;
    if (auto* reply = std::get_if<outcomes::Reply>(&outcome)) {
        if (sender) {
            (void)sender->send_message(reply->ack);
        }
    } else if (const auto* progress = std::get_if<outcomes::Progress>(&outcome)) {
        emit_progress(app, {"progress", route_kind(sender), progress->received, progress->total, std::nullopt});
    } else if (auto* complete = std::get_if<outcomes::Complete>(&outcome)) {
        const auto size = static_cast<std::uint32_t>(complete->data.size());
        emit_progress(app, {"received", route_kind(sender), size, size, std::nullopt});
        link.cal_log("APP", "usb image received (" + std::to_string(size) + " B, " + complete->name + ")");
        hand_on(link, app, usb_image_name(complete->name), std::move(complete->data));
    } else if (const auto* failed = std::get_if<outcomes::Failed>(&outcome)) {
        link.cal_log("APP", "usb image failed: " + std::string(failed->code));
        emit_progress(app, {"error", route_kind(sender), 0, 0, std::string(failed->code)});
    }
}

}  // namespace vokta::cursor_link
