#include "testing/bridge_firmware/downlink_reader.hpp"

#include "testing/bridge_firmware/wire_format.hpp"

namespace vokta::testing::bridge_firmware {

std::vector<DownlinkItem> DownlinkReader::push(std::span<const std::uint8_t> bytes) {
    std::vector<DownlinkItem> items;
    for (const std::uint8_t byte : bytes) {
        switch (reading_) {
            case Reading::Line:
                if (byte == envelope_magic && line_.empty() && !line_too_long_) {
                    reading_ = Reading::EnvelopeKind;
                } else if (byte == '\n') {
                    items.emplace_back(CommandLine{std::move(line_), line_too_long_});
                    line_.clear();
                    line_too_long_ = false;
                } else if (line_.size() < max_line_bytes) {
                    line_.push_back(static_cast<char>(byte));
                } else {
                    line_too_long_ = true;
                }
                break;
            case Reading::EnvelopeKind:
                envelope_ = Envelope{byte, {}};
                reading_ = Reading::EnvelopeLength;
                break;
            case Reading::EnvelopeLength:
                payload_left_ = byte;
                reading_ = Reading::EnvelopePayload;
                break;
            case Reading::EnvelopePayload:
                envelope_.payload.push_back(byte);
                --payload_left_;
                break;
        }
        if (reading_ == Reading::EnvelopePayload && payload_left_ == 0) {
            items.emplace_back(std::move(envelope_));
            envelope_ = {};
            reading_ = Reading::Line;
        }
    }
    return items;
}

}  // namespace vokta::testing::bridge_firmware
