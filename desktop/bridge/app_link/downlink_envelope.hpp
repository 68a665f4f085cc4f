#pragma once
// The downlink envelope: how binary data goes from the desktop to the bridge on the line that
// also carries the text commands. F4, kind, payload length (one byte), payload; no checksum of
// its own, as an app-link payload brings its frame's CRC. The bridge tells an envelope from a
// command line by its first byte, which no ASCII command starts with.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "desktop/bridge/app_link/app_link_frame.hpp"

namespace vokta::app_link {

inline constexpr std::uint8_t downlink_magic = 0xF4;
inline constexpr std::size_t downlink_header_size = 3;  // magic, kind, length
inline constexpr std::size_t max_downlink_payload = 255;
inline constexpr std::size_t max_downlink_size = downlink_header_size + max_downlink_payload;

// The payload limit of an app-link sender on the bridge route: its largest frame still fits one
// envelope.
inline constexpr std::size_t downlink_frame_payload_limit = max_downlink_payload - frame_overhead;
static_assert(downlink_frame_payload_limit == 247);

// Every kind but the two app-link ones is a report kind of the HID transport, passed on unchanged.
namespace downlink_kind {
inline constexpr std::uint8_t touch = 3;
inline constexpr std::uint8_t applink = 0x20;
// Bridges before this protocol know no cursor kind and get cursor frames as plain app-link.
inline constexpr std::uint8_t applink_cursor = 0x21;
inline constexpr std::uint32_t applink_cursor_min_fw_proto = 4;
}  // namespace downlink_kind

inline constexpr std::size_t ten_contact_report_size = 50;

inline constexpr std::string_view applink_frame_too_long = "applink frame exceeds the 255 B downlink envelope";
inline constexpr std::string_view hid_report_too_long = "hid report exceeds the 255 B downlink envelope";
inline constexpr std::string_view hid_report_kind_unfit = "hid report kind does not fit the downlink envelope";

// An app-link payload ready for the line, and the kind that decides its write class.
struct ApplinkDownlink {
    std::uint8_t kind = downlink_kind::applink;
    std::vector<std::uint8_t> bytes;
    friend bool operator==(const ApplinkDownlink&, const ApplinkDownlink&) = default;
};

// The kind an app-link payload travels as: the cursor kind only for a cursor frame to a bridge
// whose handshake (`fw_proto`, none before one) announced a protocol that knows it.
std::uint8_t applink_downlink_kind(std::span<const std::uint8_t> payload, std::optional<std::uint32_t> fw_proto);

// Refuses a payload over 255 bytes with applink_frame_too_long.
std::expected<ApplinkDownlink, std::string_view> encode_applink_downlink(std::span<const std::uint8_t> payload,
                                                                         std::optional<std::uint32_t> fw_proto);

// Refuses a report over 255 bytes (its length byte would wrap and the bridge would read the rest
// of it as the next message) and a kind that is not one byte or is an app-link kind.
std::expected<std::vector<std::uint8_t>, std::string_view> encode_hid_downlink(std::uint16_t report_kind,
                                                                               std::span<const std::uint8_t> report);

// A ten-contact touch report that lifts every contact: the one iOS report still let through
// after an earlier iOS write was lost, so that no finger stays down on the phone.
bool is_release_all(std::uint16_t report_kind, std::span<const std::uint8_t> report);

// What the bridge's side of the line reads: envelopes and command lines, the way a stand-in for
// the firmware takes them apart.
namespace downlink_item {
struct Envelope {
    std::uint8_t kind = 0;
    std::vector<std::uint8_t> payload;
    friend bool operator==(const Envelope&, const Envelope&) = default;
};
// The line without its line feed and without a carriage return before it.
struct Command {
    std::string text;
    friend bool operator==(const Command&, const Command&) = default;
};
// A line that ran past max_downlink_line; the rest of it up to its line feed is dropped.
struct LineTooLong {
    friend bool operator==(const LineTooLong&, const LineTooLong&) = default;
};
}  // namespace downlink_item

using DownlinkItem = std::variant<downlink_item::Envelope, downlink_item::Command, downlink_item::LineTooLong>;

inline constexpr std::size_t max_downlink_line = 256;

class DownlinkReader {
public:
    void push(std::span<const std::uint8_t> bytes);

    // The next complete item in line order; none until more bytes arrive. An F4 ends a line in
    // progress, which is dropped: the desktop writes each command whole.
    std::optional<DownlinkItem> next();

    std::size_t buffered() const { return buffer_.size(); }

private:
    std::vector<std::uint8_t> buffer_;
    bool discarding_line_ = false;
};

}  // namespace vokta::app_link
