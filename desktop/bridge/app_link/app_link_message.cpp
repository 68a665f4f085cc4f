#include "desktop/bridge/app_link/app_link_message.hpp"

#include <algorithm>
#include <string_view>

#include <boost/endian/conversion.hpp>

#include "common/utf8.hpp"

namespace vokta::app_link {

namespace {

using boost::endian::load_little_u32;

// Builds one frame's payload field by field.
class PayloadWriter {
public:
    void u32(std::uint32_t value) {
        const std::size_t at = bytes_.size();
        bytes_.resize(at + 4);
        boost::endian::store_little_u32(bytes_.data() + at, value);
    }
    void u8(std::uint8_t value) { bytes_.push_back(value); }
    template <class Range>
    void append(const Range& range) {
        bytes_.insert(bytes_.end(), std::begin(range), std::end(range));
    }
    AppLinkFrame frame(std::uint8_t type) && { return AppLinkFrame{type, 0, std::move(bytes_)}; }

private:
    std::vector<std::uint8_t> bytes_;
};

AppLinkFrame single_frame(const message::Cursor& cursor) { return cursor_frame(cursor.packet); }

AppLinkFrame single_frame(const message::BlobBegin& begin) {
    const std::string_view name = std::string_view(begin.name).substr(0, max_blob_name);
    PayloadWriter out;
    out.u32(begin.id);
    out.u32(begin.size);
    out.append(begin.digest);
    out.u8(static_cast<std::uint8_t>(name.size()));
    out.append(name);
    return std::move(out).frame(frame_type::blob_begin);
}

AppLinkFrame single_frame(const message::BlobChunk& chunk) {
    PayloadWriter out;
    out.u32(chunk.id);
    out.u32(chunk.index);
    out.append(chunk.bytes);
    return std::move(out).frame(frame_type::blob_chunk);
}

AppLinkFrame single_frame(const message::BlobEnd& end) {
    PayloadWriter out;
    out.u32(end.id);
    return std::move(out).frame(frame_type::blob_end);
}

AppLinkFrame single_frame(const message::BlobAck& ack) {
    PayloadWriter out;
    out.u32(ack.id);
    out.u32(ack.chunks);
    return std::move(out).frame(frame_type::blob_ack);
}

using FramesOrRefusal = std::expected<std::vector<AppLinkFrame>, std::string_view>;

FramesOrRefusal frames_of(const message::Text& text, std::uint16_t& text_ids, std::size_t frame_limit) {
    return chunk_text(text.bytes, text_ids, frame_limit);
}

template <class Single>
FramesOrRefusal frames_of(const Single& single, std::uint16_t& /*text_ids*/, std::size_t /*frame_limit*/) {
    AppLinkFrame frame = single_frame(single);
    if (frame.payload.size() > max_frame_payload) {
        return std::unexpected(message_too_long);
    }
    return std::vector<AppLinkFrame>{std::move(frame)};
}

std::optional<AppLinkMessage> decode_blob_begin(std::span<const std::uint8_t> payload) {
    if (payload.size() < blob_begin_fixed) {
        return std::nullopt;
    }
    const std::size_t name_length = payload[blob_begin_fixed - 1];
    if (payload.size() < blob_begin_fixed + name_length) {
        return std::nullopt;
    }
    message::BlobBegin begin{load_little_u32(payload.data()), load_little_u32(payload.data() + 4), {}, {}};
    std::copy_n(payload.begin() + 8, begin.digest.size(), begin.digest.begin());
    const auto name = payload.subspan(blob_begin_fixed, name_length);
    begin.name = common::decode_utf8_lossy(std::string_view(reinterpret_cast<const char*>(name.data()), name.size()));
    return begin;
}

}  // namespace

AppLinkFrame cursor_frame(const CursorPacket& packet) {
    return AppLinkFrame{frame_type::cursor, 0, std::vector<std::uint8_t>(packet.begin(), packet.end())};
}

AppLinkFrame probe_frame() { return AppLinkFrame{frame_type::probe, 0, {}}; }

std::expected<std::vector<AppLinkFrame>, std::string_view> message_frames(const AppLinkMessage& message,
                                                                          std::uint16_t& text_ids,
                                                                          std::size_t frame_limit) {
    return std::visit([&](const auto& m) { return frames_of(m, text_ids, frame_limit); }, message);
}

std::optional<AppLinkMessage> decode_message(const AppLinkFrame& frame, TextReassembler& text, SteadyTime now) {
    const std::span<const std::uint8_t> payload = frame.payload;
    switch (frame.type) {
        case frame_type::text: {
            auto pushed = text.push(frame.flags, payload, now);
            if (auto* complete = std::get_if<text_push::Complete>(&pushed)) {
                return message::Text{std::move(complete->bytes)};
            }
            return std::nullopt;
        }
        case frame_type::cursor: {
            if (payload.size() != CursorPacket{}.size()) {
                return std::nullopt;
            }
            message::Cursor cursor;
            std::copy(payload.begin(), payload.end(), cursor.packet.begin());
            return cursor;
        }
        case frame_type::blob_begin: return decode_blob_begin(payload);
        case frame_type::blob_chunk:
            if (payload.size() < 8) {
                return std::nullopt;
            }
            return message::BlobChunk{load_little_u32(payload.data()), load_little_u32(payload.data() + 4),
                                      std::vector<std::uint8_t>(payload.begin() + 8, payload.end())};
        case frame_type::blob_end:
            if (payload.size() < 4) {
                return std::nullopt;
            }
            return message::BlobEnd{load_little_u32(payload.data())};
        case frame_type::blob_ack:
            if (payload.size() < 8) {
                return std::nullopt;
            }
            return message::BlobAck{load_little_u32(payload.data()), load_little_u32(payload.data() + 4)};
        default: return std::nullopt;
    }
}

}  // namespace vokta::app_link
