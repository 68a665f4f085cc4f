#pragma once
// The bytes the bridge firmware puts on its serial line and takes from it: app-link frames with
// their CRC, the downlink envelope and the firmware's load line. Written apart from the desktop's
// codec on purpose, so that a fault there cannot hide behind the same fault here.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vokta::testing::bridge_firmware {

inline constexpr std::uint8_t envelope_magic = 0xF4;
inline constexpr std::uint8_t envelope_app_link = 0x20;
inline constexpr std::uint8_t envelope_app_link_cursor = 0x21;
inline constexpr std::uint8_t probe_frame_type = 0x7F;
inline constexpr std::size_t max_frame_payload = 1024;

// One app-link frame: A5 5A, type, flags, 16-bit little-endian length, payload, CRC low byte first.
struct AppLinkFrame {
    std::uint8_t type = 0;
    std::uint8_t flags = 0;
    std::vector<std::uint8_t> payload;

    friend bool operator==(const AppLinkFrame&, const AppLinkFrame&) = default;
};

enum class FrameCrc { Good, Bad };

// CRC-16/CCITT-FALSE: polynomial 0x1021, initial 0xFFFF, not reflected, no final XOR.
std::uint16_t crc16(std::span<const std::uint8_t> bytes);

// A bad CRC is the good one with every bit flipped, so it never matches by chance.
std::vector<std::uint8_t> encode_frame(const AppLinkFrame& frame, FrameCrc crc = FrameCrc::Good);

// The frame that fills `bytes` exactly, or none when they are not one valid frame (magic, length,
// CRC, and flags below 4 for type 1 and 0 for every other type).
std::optional<AppLinkFrame> decode_frame(std::span<const std::uint8_t> bytes);

// F4, kind, one length byte, payload; the payload must hold at most 255 bytes.
std::vector<std::uint8_t> encode_envelope(std::uint8_t kind, std::span<const std::uint8_t> payload);

// One measuring window of the firmware's main loop and queues, as its "LOAD:" line reports it.
struct LoadReport {
    std::uint32_t p50 = 0;
    std::uint32_t p95 = 0;
    std::uint32_t p99 = 0;
    std::uint32_t max = 0;
    std::uint32_t vwater = 0;
    std::uint32_t hwater = 0;
    std::uint32_t mwater = 0;
    std::uint32_t vdrop = 0;
    std::uint32_t csup = 0;
    std::uint32_t haov = 0;
    std::uint32_t mbov = 0;
    std::uint32_t resync = 0;
};

// "LOAD: p50=.. p95=.. p99=.. max=.. vwater=.. hwater=.. mwater=.. vdrop=.. csup=.. haov=.. mbov=.. resync=.."
std::string load_line(const LoadReport& report);

}  // namespace vokta::testing::bridge_firmware
