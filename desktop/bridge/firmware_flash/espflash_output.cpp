#include "desktop/bridge/firmware_flash/espflash_output.hpp"

#include <charconv>
#include <system_error>

#include "common/log/log.hpp"
#include "common/text.hpp"
#include "common/utf8.hpp"
#include "desktop/bridge/firmware_flash/log_target.hpp"

namespace vokta::firmware_flash {

namespace {

constexpr char escape = '\x1b';

// A decimal floating-point number taking the whole text, a leading '+' allowed.
std::optional<float> parse_float(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-') || text.starts_with('+')) {
            return std::nullopt;
        }
    }
    if (text.empty()) {
        return std::nullopt;
    }
    float value = 0.0F;
    const auto* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

std::optional<float> token_fraction(std::string_view token) {
    if (token.ends_with('%')) {
        const auto percent = parse_float(token.substr(0, token.size() - 1));
        if (percent && *percent >= 0.0F && *percent <= 100.0F) {
            return *percent / 100.0F;
        }
    }
    const auto slash = token.find('/');
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    const auto done = parse_float(token.substr(0, slash));
    const auto total = parse_float(token.substr(slash + 1));
    if (done && total && *total > 0.0F && *done <= *total) {
        return *done / *total;
    }
    return std::nullopt;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::optional<float> parse_progress_fraction(std::string_view line) {
    std::size_t pos = 0;
    std::size_t token_start = 0;
    const auto take = [&](std::size_t token_end) -> std::optional<float> {
        if (token_end > token_start) {
            return token_fraction(line.substr(token_start, token_end - token_start));
        }
        return std::nullopt;
    };
    while (pos < line.size()) {
        const auto decoded = common::decode_utf8_char(line, pos);
        if (decoded.valid && common::is_unicode_white_space(decoded.code_point)) {
            if (const auto fraction = take(pos)) {
                return fraction;
            }
            token_start = pos + decoded.length;
        }
        pos += decoded.length;
    }
    return take(line.size());
}

std::string clean_line(std::string_view line) {
    std::string cleaned;
    cleaned.reserve(line.size());
    std::size_t pos = 0;
    while (pos < line.size()) {
        if (line[pos] != escape) {
            cleaned.push_back(line[pos++]);
            continue;
        }
        if (pos + 1 < line.size() && line[pos + 1] == '[') {
            pos += 2;
            while (pos < line.size() && !(line[pos] >= 0x40 && line[pos] <= 0x7E)) {
                ++pos;
            }
            pos = pos < line.size() ? pos + 1 : pos;
        } else {
            // ESC and the one character after it; a lone ESC at the end goes by itself. A
            // character of several bytes goes whole, so the rest stays valid UTF-8.
            pos += 1;
            if (pos < line.size()) {
                pos += common::decode_utf8_char(line, pos).length;
            }
        }
    }
    return std::string(common::trim(cleaned));
}

std::optional<std::pair<std::string, std::string>> identity_pair(std::string_view cleaned) {
    const auto colon = cleaned.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const auto value = common::trim(cleaned.substr(colon + 1));
    if (value.empty()) {
        return std::nullopt;
    }
    std::string key(common::trim(cleaned.substr(0, colon)));
    for (char& c : key) {
        c = ascii_lower(c);
    }
    return std::pair{std::move(key), std::string(value)};
}

std::vector<std::string> LineAssembler::push(std::string_view chunk) {
    std::vector<std::string> lines;
    while (!chunk.empty()) {
        // A full line is cut only once more of it comes, so where reads end changes nothing.
        if (pending_.size() == line_limit && chunk.front() != '\n') {
            lines.push_back(common::decode_utf8_lossy(pending_));
            pending_.clear();
        }
        const auto feed = chunk.find('\n');
        const auto room = line_limit - pending_.size();
        if (feed == std::string_view::npos || feed > room) {
            const auto taken = std::min(chunk.size(), room);
            pending_.append(chunk.substr(0, taken));
            chunk.remove_prefix(taken);
            continue;
        }
        pending_.append(chunk.substr(0, feed));
        chunk.remove_prefix(feed + 1);
        if (pending_.ends_with('\r')) {
            pending_.pop_back();
        }
        lines.push_back(common::decode_utf8_lossy(pending_));
        pending_.clear();
    }
    return lines;
}

std::optional<std::string> LineAssembler::finish() {
    if (pending_.empty()) {
        return std::nullopt;
    }
    auto last = common::decode_utf8_lossy(pending_);
    pending_.clear();
    return last;
}

void handle_output_line(const OutputTargets& targets, std::string_view line) {
    if (const auto fraction = parse_progress_fraction(line)) {
        if (targets.phase) {
            targets.phase->raise_floor(targets.offset + *fraction * targets.scale);
        }
    } else if (const auto cleaned = clean_line(line); !cleaned.empty()) {
        if (const auto pair = identity_pair(cleaned); pair && targets.identity) {
            targets.identity->store(pair->first, pair->second);
        }
        VOKTA_LOG_INFO(log_target, "espflash: " + cleaned);
    }
    if (targets.emit_line) {
        targets.emit_line(line);
    }
}

void OutputPump::take(platform::OutputStream stream, std::string_view chunk) {
    auto& lines = stream == platform::OutputStream::Stdout ? out_ : err_;
    for (const auto& line : lines.push(chunk)) {
        handle_output_line(targets_, line);
    }
}

void OutputPump::finish() {
    for (auto* lines : {&out_, &err_}) {
        if (const auto last = lines->finish()) {
            handle_output_line(targets_, *last);
        }
    }
}

}  // namespace vokta::firmware_flash
