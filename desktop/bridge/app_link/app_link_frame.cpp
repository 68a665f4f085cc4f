#include "desktop/bridge/app_link/app_link_frame.hpp"

#include <algorithm>
#include <stdexcept>

#include <boost/crc.hpp>
#include <boost/endian/conversion.hpp>

namespace vokta::app_link {

namespace {

// Polynomial 0x1021, initial 0xFFFF, no reflection, no final XOR; Boost builds the MSB-first
// table from these at compile time.
using CcittFalse = boost::crc_optimal<16, 0x1021, 0xFFFF, 0x0000, false, false>;

// Both halves of the magic at `at`.
bool magic_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    return at + 1 < bytes.size() && bytes[at] == frame_magic_0 && bytes[at + 1] == frame_magic_1;
}

std::size_t declared_length(std::span<const std::uint8_t> frame_start) {
    return boost::endian::load_little_u16(frame_start.data() + 4);
}

// The CRC and flags of a frame whose `total` bytes are all in `frame`.
bool frame_intact(std::span<const std::uint8_t> frame, std::size_t total) {
    const auto covered = frame.subspan(2, total - 4);
    const std::uint16_t stored = boost::endian::load_little_u16(frame.data() + total - 2);
    return frame_crc(covered) == stored && frame_flags_valid(frame[2], frame[3]);
}

}  // namespace

std::uint16_t frame_crc(std::span<const std::uint8_t> bytes) {
    CcittFalse crc;
    crc.process_bytes(bytes.data(), bytes.size());
    return crc.checksum();
}

bool frame_flags_valid(std::uint8_t type, std::uint8_t flags) {
    return type == frame_type::text ? flags < 4 : flags == 0;
}

std::vector<std::uint8_t> AppLinkFrame::encode() const {
    if (payload.size() > max_frame_payload) {
        throw std::length_error("app-link frame payload exceeds 1024 bytes");
    }
    std::vector<std::uint8_t> out(payload.size() + frame_overhead);
    out[0] = frame_magic_0;
    out[1] = frame_magic_1;
    out[2] = type;
    out[3] = flags;
    boost::endian::store_little_u16(out.data() + 4, static_cast<std::uint16_t>(payload.size()));
    std::copy(payload.begin(), payload.end(), out.begin() + frame_header_size);
    const std::size_t crc_at = frame_header_size + payload.size();
    const auto crc = frame_crc(std::span<const std::uint8_t>(out).subspan(2, crc_at - 2));
    boost::endian::store_little_u16(out.data() + crc_at, crc);
    return out;
}

FrameSearch AppLinkFrame::find_next(std::span<const std::uint8_t> buffer) {
    std::size_t at = 0;
    while (buffer.size() - at >= 2) {
        std::size_t magic = at;
        while (magic + 1 < buffer.size() && !magic_at(buffer, magic)) {
            ++magic;
        }
        if (magic + 1 >= buffer.size()) {
            // The last byte may be the first half of a magic still arriving.
            return {buffer.size() - 1, 0};
        }
        at = magic;
        const auto rest = buffer.subspan(at);
        if (rest.size() < frame_header_size) {
            return {at, 0};
        }
        const std::size_t length = declared_length(rest);
        if (length > max_frame_payload) {
            ++at;
            continue;
        }
        const std::size_t total = length + frame_overhead;
        if (rest.size() < total) {
            return {at, 0};
        }
        if (frame_intact(rest, total)) {
            return {at, total};
        }
        ++at;
    }
    return {at, 0};
}

std::optional<AppLinkFrame> AppLinkFrame::take_next(std::vector<std::uint8_t>& buffer) {
    const FrameSearch found = find_next(buffer);
    std::optional<AppLinkFrame> frame;
    if (found.frame_length != 0) {
        const auto start = buffer.begin() + static_cast<std::ptrdiff_t>(found.drop);
        frame = AppLinkFrame{start[2], start[3],
                             std::vector<std::uint8_t>(start + frame_header_size,
                                                       start + static_cast<std::ptrdiff_t>(found.frame_length - 2))};
    }
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(found.drop + found.frame_length));
    return frame;
}

FrameClass AppLinkFrame::classify(std::span<const std::uint8_t> buffer) {
    if (buffer.empty()) {
        return frame_class::NotFrame{};
    }
    if (buffer.size() == 1) {
        if (buffer[0] == frame_magic_0) {
            return frame_class::NeedMore{};
        }
        return frame_class::NotFrame{};
    }
    if (!magic_at(buffer, 0)) {
        return frame_class::NotFrame{};
    }
    if (buffer.size() < frame_header_size) {
        return frame_class::NeedMore{};
    }
    const std::size_t length = declared_length(buffer);
    if (length > max_frame_payload) {
        return frame_class::NotFrame{};
    }
    const std::size_t total = length + frame_overhead;
    if (buffer.size() < total) {
        return frame_class::NeedMore{total};
    }
    if (frame_intact(buffer, total)) {
        return frame_class::Complete{total};
    }
    return frame_class::Corrupt{total};
}

}  // namespace vokta::app_link
