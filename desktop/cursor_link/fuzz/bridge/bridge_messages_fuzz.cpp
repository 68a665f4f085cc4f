// Feeds arbitrary records as the app-link messages the bridge route's reader hands the cursor
// link from the phone: each record is a frame type, its flags, a 16-bit little-endian length and
// that many payload bytes, decoded as the reader decodes them; a record of type 0 instead moves
// the clock on by its flags byte in seconds and runs the stall watch. The phone is linked over
// the bridge and has negotiated the blob extension, so texts reach the dispatcher and blob
// records the image transfer. Checks that the receiver never holds a transfer the stall watch
// should have ended.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "desktop/bridge/app_link/app_link_message.hpp"
#include "desktop/bridge/framed_bulk/framed_sender.hpp"
#include "desktop/cursor_link/bridge_attachment.hpp"
#include "desktop/cursor_link/fuzz/silent_app.hpp"
#include "desktop/cursor_link/image_transfer.hpp"

namespace {

using namespace vokta::cursor_link;
using Clock = std::chrono::steady_clock;

// A clock that moves only when the input says so.
class SteppedClock final : public vokta::platform::MonotonicClock {
public:
    Clock::time_point now() const override { return at; }
    Clock::time_point at = Clock::time_point{} + std::chrono::hours(1);
};

// Takes every frame and answers nothing.
class NullTransport final : public vokta::serial_link::AppLinkTransport {
public:
    std::expected<void, vokta::serial_link::AppLinkError> write(std::span<const std::uint8_t>) override { return {}; }
    std::expected<void, vokta::serial_link::AppLinkError> write_cursor(std::span<const std::uint8_t>, std::uint8_t,
                                                                       std::uint64_t) override {
        return {};
    }
    std::expected<std::vector<std::uint8_t>, vokta::serial_link::AppLinkError> recv(std::chrono::nanoseconds) override {
        return std::vector<std::uint8_t>{};
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SteppedClock clock;
    LinkServices services;
    services.clock = &clock;
    services.cal_log = [](std::string_view, std::string_view) {};
    services.ingest_usb_image = [](AppHandle&, const std::string&, std::vector<std::uint8_t>, std::string_view) {};
    auto state = std::make_shared<CursorLinkState>(std::make_shared<CursorSampleSlot>());
    auto link = std::make_shared<CursorLink>(state, std::move(services));
    auto sender = vokta::framed_bulk::new_sender(std::make_shared<NullTransport>(),
                                                 vokta::app_link::DataRoute::Esp32Usb, 247);
    {
        auto fields = state->lock();
        fields->bridge_route_active = true;
        auto& peer = fields->peer.emplace();
        peer.bridge_clock = clock.now();
        peer.bridge_flag = true;
        peer.blob_negotiated = true;
    }
    attach_usb_link(*state, 1, sender);
    vokta::cursor_link::fuzzing::SilentApp app;
    vokta::app_link::BlobReceiver blobs;
    vokta::app_link::TextReassembler texts;

    std::size_t at = 0;
    while (at + 4 <= size) {
        const std::uint8_t type = data[at];
        const std::uint8_t flags = data[at + 1];
        const std::size_t length = std::min<std::size_t>(data[at + 2] | (data[at + 3] << 8U), size - at - 4);
        const std::vector<std::uint8_t> payload(data + at + 4, data + at + 4 + length);
        at += 4 + length;
        if (type == 0) {
            clock.at += std::chrono::seconds(flags);
            on_usb_blob_error(*link, app, 1, sender, blobs);
            const auto last = blobs.last_activity();
            if (blobs.receiving() && last && clock.at - *last >= kBlobStall) std::abort();
            continue;
        }
        const vokta::app_link::AppLinkFrame frame{type, flags, payload};
        if (const auto message = vokta::app_link::decode_message(frame, texts, clock.now())) {
            on_usb_blob_frame(*link, app, 1, sender, blobs, *message);
        }
    }
    state->threads.join_all();
    return 0;
}
