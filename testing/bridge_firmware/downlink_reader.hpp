#pragma once
// What the firmware reads from the desktop: text commands ended by a line feed, and binary
// downlink envelopes, told apart by their first byte (0xF4 where a command would begin).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace vokta::testing::bridge_firmware {

struct CommandLine {
    std::string text;       // without the line feed; a carriage return stays part of the text
    bool too_long = false;  // the line ran past the firmware's line buffer; `text` is its start
};

struct Envelope {
    std::uint8_t kind = 0;
    std::vector<std::uint8_t> payload;
};

using DownlinkItem = std::variant<CommandLine, Envelope>;

class DownlinkReader {
public:
    // The firmware's command line buffer.
    static constexpr std::size_t max_line_bytes = 128;

    // Takes the next bytes of the stream and hands back the items they complete, in order.
    std::vector<DownlinkItem> push(std::span<const std::uint8_t> bytes);

private:
    enum class Reading { Line, EnvelopeKind, EnvelopeLength, EnvelopePayload };

    Reading reading_ = Reading::Line;
    std::string line_;
    bool line_too_long_ = false;
    Envelope envelope_;
    std::size_t payload_left_ = 0;
};

}  // namespace vokta::testing::bridge_firmware
