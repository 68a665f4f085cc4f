#include "desktop/bridge/app_link/downlink_envelope.hpp"

#include <algorithm>
#include <utility>

namespace vokta::app_link {

namespace {

constexpr std::uint8_t line_feed = 0x0A;
constexpr std::size_t contact_record_size = 5;

// Only for payloads already checked against max_downlink_payload.
std::vector<std::uint8_t> envelope_of(std::uint8_t kind, std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> out;
    out.reserve(downlink_header_size + payload.size());
    out.push_back(downlink_magic);
    out.push_back(kind);
    out.push_back(static_cast<std::uint8_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

}  // namespace

std::uint8_t applink_downlink_kind(std::span<const std::uint8_t> payload, std::optional<std::uint32_t> fw_proto) {
    const bool cursor_frame = payload.size() > 2 && payload[0] == frame_magic_0 && payload[1] == frame_magic_1 &&
                              payload[2] == frame_type::cursor;
    const bool bridge_knows_cursor = fw_proto && *fw_proto >= downlink_kind::applink_cursor_min_fw_proto;
    return cursor_frame && bridge_knows_cursor ? downlink_kind::applink_cursor : downlink_kind::applink;
}

std::expected<ApplinkDownlink, std::string_view> encode_applink_downlink(std::span<const std::uint8_t> payload,
                                                                         std::optional<std::uint32_t> fw_proto) {
    if (payload.size() > max_downlink_payload) return std::unexpected(applink_frame_too_long);
    const std::uint8_t kind = applink_downlink_kind(payload, fw_proto);
    return ApplinkDownlink{kind, envelope_of(kind, payload)};
}

std::expected<std::vector<std::uint8_t>, std::string_view> encode_hid_downlink(std::uint16_t report_kind,
                                                                               std::span<const std::uint8_t> report) {
    if (report_kind > 0xFF || report_kind == downlink_kind::applink || report_kind == downlink_kind::applink_cursor) {
        return std::unexpected(hid_report_kind_unfit);
    }
    if (report.size() > max_downlink_payload) return std::unexpected(hid_report_too_long);
    return envelope_of(static_cast<std::uint8_t>(report_kind), report);
}

bool is_release_all(std::uint16_t report_kind, std::span<const std::uint8_t> report) {
    if (report_kind != downlink_kind::touch || report.size() != ten_contact_report_size) return false;
    for (std::size_t at = 0; at < report.size(); at += contact_record_size) {
        if ((report[at] & 0x03) != 0) return false;
    }
    return true;
}

void DownlinkReader::push(std::span<const std::uint8_t> bytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

std::optional<DownlinkItem> DownlinkReader::next() {
    while (!buffer_.empty()) {
        if (buffer_.front() == downlink_magic) {
            discarding_line_ = false;
            if (buffer_.size() < downlink_header_size) return std::nullopt;
            const std::size_t total = downlink_header_size + buffer_[2];
            if (buffer_.size() < total) return std::nullopt;
            downlink_item::Envelope envelope{buffer_[1],
                                             {buffer_.begin() + downlink_header_size,
                                              buffer_.begin() + static_cast<std::ptrdiff_t>(total)}};
            buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(total));
            return envelope;
        }
        const auto end = std::find_if(buffer_.begin(), buffer_.end(),
                                      [](std::uint8_t byte) { return byte == line_feed || byte == downlink_magic; });
        if (end == buffer_.end()) {
            if (discarding_line_) {
                buffer_.clear();
            } else if (buffer_.size() > max_downlink_line) {
                buffer_.clear();
                discarding_line_ = true;
                return downlink_item::LineTooLong{};
            }
            return std::nullopt;
        }
        const bool complete = *end == line_feed;
        std::string text(buffer_.begin(), end);
        buffer_.erase(buffer_.begin(), complete ? end + 1 : end);
        if (std::exchange(discarding_line_, false)) continue;
        // Reported however the line arrived: in one read or cut into many.
        if (text.size() > max_downlink_line) return downlink_item::LineTooLong{};
        if (!complete) continue;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (!text.empty()) return downlink_item::Command{std::move(text)};
    }
    return std::nullopt;
}

}  // namespace vokta::app_link
