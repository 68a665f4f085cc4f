#pragma once
// The report stream's wire frame: 0x4B, version 1, kind, length N, then N report bytes, one
// binary WebSocket message per report.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vokta::hid_stream {

inline constexpr std::uint8_t frame_magic = 0x4B;
inline constexpr std::uint8_t frame_version = 1;
inline constexpr std::size_t frame_header_size = 4;

// A checked frame: the report kind the worker gets and the report bytes inside the message.
struct StreamReport {
    std::uint16_t report_kind = 0;
    std::span<const std::uint8_t> bytes;
};

// nullopt for a message that is not a well-formed frame of an allowed kind and length. Frame
// kind 4 is handed on as report kind 5.
std::optional<StreamReport> read_frame(std::span<const std::uint8_t> message);

}  // namespace vokta::hid_stream
