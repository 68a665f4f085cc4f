#include "desktop/shell/lib/log_sanitizer.hpp"

#include <cstdint>

#include "common/utf8.hpp"

namespace vokta::lib {
namespace {

constexpr std::string_view kMarker = "(os error ";
constexpr std::string_view kReplacement = "[localized Windows message omitted] ";

// Byte offset of the first code point in U+3400..U+9FFF within `text` (valid UTF-8), or npos.
// Every such code point is a three-byte sequence with a lead byte of 0xE3..0xE9.
std::size_t find_ideograph(std::string_view text) {
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        const auto b0 = static_cast<std::uint8_t>(text[i]);
        if ((b0 & 0xF0) != 0xE0) continue;
        const auto b1 = static_cast<std::uint8_t>(text[i + 1]);
        const auto b2 = static_cast<std::uint8_t>(text[i + 2]);
        const std::uint32_t cp = ((b0 & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
        if (cp >= 0x3400 && cp <= 0x9FFF) return i;
        i += 2;
    }
    return std::string_view::npos;
}

}  // namespace

std::string sanitize_log_line(std::string_view line) {
    const std::size_t marker = line.find(kMarker);
    if (marker == std::string_view::npos) return std::string(line);
    const std::size_t close = line.find(')', marker + kMarker.size());
    if (close == std::string_view::npos) return std::string(line);
    const std::size_t ideograph = find_ideograph(line.substr(0, marker));
    if (ideograph == std::string_view::npos) return std::string(line);

    std::string out;
    out.reserve(line.size());
    out.append(line.substr(0, ideograph));
    out.append(kReplacement);
    out.append(line.substr(marker));
    return out;
}

SanitizingLogWriter::SanitizingLogWriter(std::unique_ptr<log::ByteSink> inner) : inner_(std::move(inner)) {}

log::SinkResult SanitizingLogWriter::write(std::string_view bytes) {
    pending_.append(bytes);
    std::size_t start = 0;
    log::SinkResult result{};
    for (std::size_t lf = pending_.find('\n'); lf != std::string::npos; lf = pending_.find('\n', start)) {
        auto written = write_line(std::string_view(pending_).substr(start, lf + 1 - start));
        start = lf + 1;
        if (!written) {
            result = written;
            break;
        }
    }
    pending_.erase(0, start);
    return result;
}

log::SinkResult SanitizingLogWriter::flush() {
    if (!pending_.empty()) {
        std::string rest;
        rest.swap(pending_);
        if (auto written = write_line(rest); !written) return written;
    }
    return inner_->flush();
}

log::SinkResult SanitizingLogWriter::write_line(std::string_view raw_line) {
    return inner_->write(sanitize_log_line(common::decode_utf8_lossy(raw_line)));
}

}  // namespace vokta::lib
