#include "testing/bridge_firmware/wire_format.hpp"

#include <boost/crc.hpp>

#include <fmt/format.h>

namespace vokta::testing::bridge_firmware {

namespace {

constexpr std::size_t frame_header_bytes = 6;
constexpr std::size_t frame_overhead_bytes = 8;

bool frame_flags_valid(std::uint8_t type, std::uint8_t flags) { return type == 1 ? flags < 4 : flags == 0; }

}  // namespace

std::uint16_t crc16(std::span<const std::uint8_t> bytes) {
    boost::crc_optimal<16, 0x1021, 0xFFFF, 0x0000, false, false> crc;
    crc.process_bytes(bytes.data(), bytes.size());
    return crc.checksum();
}

std::vector<std::uint8_t> encode_frame(const AppLinkFrame& frame, FrameCrc crc) {
    const auto length = static_cast<std::uint16_t>(frame.payload.size());
    std::vector<std::uint8_t> bytes;
    bytes.reserve(frame.payload.size() + frame_overhead_bytes);
    for (const std::uint8_t byte : {std::uint8_t{0xA5}, std::uint8_t{0x5A}, frame.type, frame.flags,
                                    static_cast<std::uint8_t>(length & 0xFF), static_cast<std::uint8_t>(length >> 8)}) {
        bytes.push_back(byte);
    }
    bytes.insert(bytes.end(), frame.payload.begin(), frame.payload.end());
    std::uint16_t sum = crc16(std::span(bytes).subspan(2));
    if (crc == FrameCrc::Bad) {
        sum = static_cast<std::uint16_t>(~sum);
    }
    bytes.push_back(static_cast<std::uint8_t>(sum & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(sum >> 8));
    return bytes;
}

std::optional<AppLinkFrame> decode_frame(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < frame_overhead_bytes || bytes[0] != 0xA5 || bytes[1] != 0x5A) {
        return std::nullopt;
    }
    const std::size_t length = bytes[4] | (std::size_t{bytes[5]} << 8);
    if (length > max_frame_payload || bytes.size() != length + frame_overhead_bytes) {
        return std::nullopt;
    }
    const std::size_t crc_at = frame_header_bytes + length;
    const auto stored = static_cast<std::uint16_t>(bytes[crc_at] | (bytes[crc_at + 1] << 8));
    if (stored != crc16(bytes.subspan(2, crc_at - 2)) || !frame_flags_valid(bytes[2], bytes[3])) {
        return std::nullopt;
    }
    const auto payload = bytes.subspan(frame_header_bytes, length);
    return AppLinkFrame{bytes[2], bytes[3], {payload.begin(), payload.end()}};
}

std::vector<std::uint8_t> encode_envelope(std::uint8_t kind, std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(payload.size() + 3);
    bytes.push_back(envelope_magic);
    bytes.push_back(kind);
    bytes.push_back(static_cast<std::uint8_t>(payload.size()));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

std::string load_line(const LoadReport& r) {
    return fmt::format(
        "LOAD: p50={} p95={} p99={} max={} vwater={} hwater={} mwater={} vdrop={} csup={} "
        "haov={} mbov={} resync={}",
        r.p50, r.p95, r.p99, r.max, r.vwater, r.hwater, r.mwater, r.vdrop, r.csup, r.haov, r.mbov, r.resync);
}

}  // namespace vokta::testing::bridge_firmware
