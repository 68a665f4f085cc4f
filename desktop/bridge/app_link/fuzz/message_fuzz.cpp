// Feeds arbitrary byte streams through frame decoding, message decoding, text reassembly and the
// blob receiver, as the bridge route's reader does. Frame headers in the input get their CRC
// made right first, so that the fuzzer reaches the message rules instead of the checksum; the
// noise in front of each frame moves the clock (250 ms a byte), so reassembly times out too.
// Checks: a decoded message encodes back to frames that decode to the same message, reassembled
// text stays within its limit and survives a round through the chunker, and the blob receiver's
// outcomes keep to the transfer it runs.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <variant>
#include <vector>

#include "desktop/bridge/app_link/app_link_frame.hpp"
#include "desktop/bridge/app_link/app_link_message.hpp"
#include "desktop/bridge/app_link/blob_receiver.hpp"
#include "desktop/bridge/app_link/text_chunks.hpp"

namespace {

using namespace vokta::app_link;

constexpr std::size_t fuzz_blob_cap = 4096;

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "app-link message fuzz: %s\n", what);
        std::abort();
    }
}

void repair_crcs(std::vector<std::uint8_t>& stream) {
    std::size_t at = 0;
    while (at < stream.size()) {
        const auto rest = std::span<std::uint8_t>(stream).subspan(at);
        const FrameClass found = AppLinkFrame::classify(rest);
        std::size_t total = 0;
        if (const auto* corrupt = std::get_if<frame_class::Corrupt>(&found)) {
            total = corrupt->total_length;
            const auto crc = frame_crc(rest.subspan(2, total - 4));
            rest[total - 2] = static_cast<std::uint8_t>(crc & 0xFF);
            rest[total - 1] = static_cast<std::uint8_t>(crc >> 8);
        } else if (const auto* complete = std::get_if<frame_class::Complete>(&found)) {
            total = complete->total_length;
        }
        at += total == 0 ? 1 : total;
    }
}

void check_reencoding(const AppLinkMessage& message) {
    if (const auto* text = std::get_if<message::Text>(&message)) {
        require(text->bytes.size() <= max_text_message, "a text over its limit");
        std::uint16_t ids = 0;
        const auto frames = chunk_text(text->bytes, ids, 247);
        require(frames.has_value(), "a received text the chunker refuses");
        TextReassembler again;
        TextPush last = text_push::Dropped{};
        for (const auto& frame : *frames) last = again.push(frame.flags, frame.payload, SteadyTime{});
        require(last == TextPush{text_push::Complete{text->bytes}}, "a text that does not survive the chunker");
        return;
    }
    if (const auto* begin = std::get_if<message::BlobBegin>(&message); begin && begin->name.size() > max_blob_name) {
        return;  // a name widened by replacement characters is cut when sent again
    }
    std::uint16_t ids = 0;
    const auto frames = message_frames(message, ids, max_frame_payload);
    require(frames.has_value() && frames->size() == 1, "a received message that does not fit one frame");
    TextReassembler unused;
    require(decode_message(frames->front(), unused, SteadyTime{}) == message,
            "a message that decodes differently once re-encoded");
}

std::uint32_t record_id(const AppLinkMessage& message) {
    return std::visit(
        [](const auto& record) -> std::uint32_t {
            if constexpr (requires { record.id; }) {
                return record.id;
            } else {
                return 0;
            }
        },
        message);
}

void check_blob(BlobReceiver& blobs, const AppLinkMessage& message, SteadyTime now) {
    const BlobOutcome outcome = blobs.handle(message, now, fuzz_blob_cap);
    if (const auto* reply = std::get_if<blob_outcome::Reply>(&outcome)) {
        require(reply->ack.id == record_id(message) && blobs.receiving(), "an ack for another transfer");
    } else if (const auto* progress = std::get_if<blob_outcome::Progress>(&outcome)) {
        require(progress->received < progress->total && progress->total <= fuzz_blob_cap, "progress past the blob");
    } else if (const auto* complete = std::get_if<blob_outcome::Complete>(&outcome)) {
        require(!complete->data.empty() && complete->data.size() <= fuzz_blob_cap && !blobs.receiving(),
                "a completed blob of a size it could not have");
    } else if (const auto* failed = std::get_if<blob_outcome::Failed>(&outcome)) {
        require(!blobs.receiving(), "a failed transfer that keeps running");
        require(failed->code == blob_too_large || failed->code == blob_overrun || failed->code == blob_truncated ||
                    failed->code == blob_checksum_mismatch,
                "a failure without its code");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> stream(data, data + size);
    repair_crcs(stream);

    TextReassembler text;
    BlobReceiver blobs;
    SteadyTime now = SteadyTime{} + std::chrono::hours(1);
    for (;;) {
        const std::size_t before = stream.size();
        auto frame = AppLinkFrame::take_next(stream);
        if (!frame) break;
        const std::size_t noise = before - stream.size() - frame->payload.size() - frame_overhead;
        now += std::chrono::milliseconds(250) * static_cast<std::int64_t>(noise);
        const auto message = decode_message(*frame, text, now);
        if (!message) continue;
        check_reencoding(*message);
        check_blob(blobs, *message, now);
    }
    return 0;
}
