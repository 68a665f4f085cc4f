#include "desktop/bridge/app_link/text_chunks.hpp"

#include <algorithm>

#include <boost/endian/conversion.hpp>

namespace vokta::app_link {

namespace {

AppLinkFrame text_chunk(std::uint16_t id, std::uint16_t index, std::uint8_t flags,
                        std::span<const std::uint8_t> piece) {
    AppLinkFrame frame{frame_type::text, flags, std::vector<std::uint8_t>(text_chunk_header + piece.size())};
    boost::endian::store_little_u16(frame.payload.data(), id);
    boost::endian::store_little_u16(frame.payload.data() + 2, index);
    std::copy(piece.begin(), piece.end(), frame.payload.begin() + text_chunk_header);
    return frame;
}

}  // namespace

std::size_t text_chunk_capacity(std::size_t frame_limit) {
    const std::size_t limit = std::min(frame_limit, max_frame_payload);
    return limit > text_chunk_header + 1 ? limit - text_chunk_header : 1;
}

std::expected<std::vector<AppLinkFrame>, std::string_view> chunk_text(std::span<const std::uint8_t> message,
                                                                      std::uint16_t& message_ids,
                                                                      std::size_t frame_limit) {
    const std::size_t per = text_chunk_capacity(frame_limit);
    const std::size_t chunks = message.empty() ? 1 : (message.size() + per - 1) / per;
    if (chunks > max_text_chunks) {
        return std::unexpected(message_too_long);
    }
    const std::uint16_t id = message_ids++;
    std::vector<AppLinkFrame> frames;
    frames.reserve(chunks);
    for (std::size_t i = 0; i < chunks; ++i) {
        const std::size_t from = i * per;
        const auto piece = message.subspan(from, std::min(per, message.size() - from));
        std::uint8_t flags = 0;
        if (i == 0) flags |= text_first_chunk;
        if (i + 1 == chunks) flags |= text_last_chunk;
        frames.push_back(text_chunk(id, static_cast<std::uint16_t>(i), flags, piece));
    }
    return frames;
}

TextPush TextReassembler::push(std::uint8_t flags, std::span<const std::uint8_t> payload, SteadyTime now) {
    if (partial_ && now - partial_->first_chunk_at > text_reassembly_window) {
        partial_.reset();
    }
    if (payload.size() < text_chunk_header) {
        partial_.reset();
        return text_push::Dropped{};
    }
    const std::uint16_t id = boost::endian::load_little_u16(payload.data());
    const std::uint16_t index = boost::endian::load_little_u16(payload.data() + 2);
    const auto data = payload.subspan(text_chunk_header);
    const bool last = (flags & text_last_chunk) != 0;

    if ((flags & text_first_chunk) != 0) {
        partial_.reset();
        if (index != 0 || data.size() > max_text_message) {
            return text_push::Dropped{};
        }
        if (last) {
            return text_push::Complete{std::vector<std::uint8_t>(data.begin(), data.end())};
        }
        partial_ = Partial{id, 1, std::vector<std::uint8_t>(data.begin(), data.end()), now};
        return text_push::Incomplete{};
    }

    if (!partial_ || partial_->id != id || partial_->next_index != index ||
        partial_->bytes.size() + data.size() > max_text_message) {
        partial_.reset();
        return text_push::Dropped{};
    }
    partial_->bytes.insert(partial_->bytes.end(), data.begin(), data.end());
    ++partial_->next_index;
    if (!last) {
        return text_push::Incomplete{};
    }
    TextPush complete = text_push::Complete{std::move(partial_->bytes)};
    partial_.reset();
    return complete;
}

}  // namespace vokta::app_link
