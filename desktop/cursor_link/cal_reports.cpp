#include "desktop/cursor_link/cal_reports.hpp"

#include <map>

#include "common/text.hpp"
#include "common/utf8.hpp"
#include "desktop/cursor_link/report_words.hpp"

namespace vokta::cursor_link {
namespace {

// Each piece of a list that reads as a number; the others are skipped.
template <class T, class Parse>
std::vector<T> readable_pieces(std::string_view text, char separator, Parse parse) {
    std::vector<T> out;
    while (true) {
        const std::size_t cut = text.find(separator);
        if (auto value = parse(text.substr(0, cut))) out.push_back(*value);
        if (cut == std::string_view::npos) break;
        text.remove_prefix(cut + 1);
    }
    return out;
}

}  // namespace

std::optional<CursorContextReady> parse_cursor_context_ready(const std::vector<std::string_view>& words) {
    if (words.size() < 3) return std::nullopt;
    const auto epoch = parse_u64_word(words[0]);
    const auto generation = parse_u32_word(words[1]);
    const auto display_id = parse_i32_word(words[2]);
    if (!epoch || !generation || !display_id) return std::nullopt;
    return CursorContextReady{*epoch, *generation, *display_id};
}

std::optional<CalRawTestReady> parse_raw_test_ready(const std::vector<std::string_view>& words,
                                                    std::string_view session_id, std::uint32_t seq,
                                                    std::string_view raw) {
    if (words.size() != 7) return std::nullopt;
    const auto w = parse_u32_word(words[1]);
    const auto h = parse_u32_word(words[2]);
    const auto rotation = parse_u16_word(words[3]);
    const auto cap_w = parse_u32_word(words[4]);
    const auto cap_h = parse_u32_word(words[5]);
    const auto display_id = parse_i32_word(words[6]);
    if (!w || !h || !rotation || !cap_w || !cap_h || !display_id) return std::nullopt;
    CalRawTestReady ready;
    ready.display = {std::string(session_id), std::string(words[0]), *w, *h, *rotation, *cap_w, *cap_h, *display_id};
    ready.raw = std::string(raw);
    ready.ready_seq = seq;
    return ready;
}

std::optional<CalRawTestHit> parse_raw_test_hit(const std::vector<std::string_view>& words,
                                                std::string_view session_id) {
    if (words.size() != 12) return std::nullopt;
    const auto action = parse_i32_word(words[1]);
    const auto device = parse_i32_word(words[2]);
    const auto source = parse_u32_word(words[3]);
    const auto tool = parse_i32_word(words[4]);
    const auto pointers = parse_u32_word(words[5]);
    const auto raw_x = parse_f64_word(words[6]);
    const auto raw_y = parse_f64_word(words[7]);
    const auto x = parse_f64_word(words[8]);
    const auto y = parse_f64_word(words[9]);
    const auto event_time = parse_u64_word(words[10]);
    const auto down_time = parse_u64_word(words[11]);
    if (!action || !device || !source || !tool || !pointers || !raw_x || !raw_y || !x || !y || !event_time ||
        !down_time) {
        return std::nullopt;
    }
    return CalRawTestHit{std::string(session_id),
                         std::string(words[0]),
                         *action,
                         *device,
                         *source,
                         *tool,
                         *pointers,
                         *raw_x,
                         *raw_y,
                         *x,
                         *y,
                         *event_time,
                         *down_time};
}

std::optional<CalRecord> parse_raw_test_geometry(std::string_view name, std::string_view session_id,
                                                 std::string_view args, std::uint32_t seq) {
    std::map<std::string_view, std::string_view> keys;
    for (const std::string_view word : split_words(args)) {
        const std::size_t equals = word.find('=');
        if (equals != std::string_view::npos) keys[word.substr(0, equals)] = word.substr(equals + 1);
    }
    const auto value = [&](std::string_view key) -> std::optional<std::string_view> {
        const auto found = keys.find(key);
        if (found == keys.end()) return std::nullopt;
        return found->second;
    };
    const auto target = value("target");
    const auto w = value("w").and_then(parse_u32_word);
    const auto h = value("h").and_then(parse_u32_word);
    const auto rot = value("rot").and_then(parse_u16_word);
    const auto cap_w = value("capW").and_then(parse_u32_word);
    const auto cap_h = value("capH").and_then(parse_u32_word);
    const auto display_id = value("displayId").and_then(parse_i32_word);
    const auto win = value("win");
    const auto real = value("real");
    if (!target || !w || !h || !rot || !cap_w || !cap_h || !display_id || !win || !real) return std::nullopt;
    const auto bounds = readable_pieces<double>(*win, ',', [](std::string_view p) { return parse_f64_word(p); });
    const auto metrics = readable_pieces<std::uint32_t>(*real, 'x', parse_u32_word);
    if (bounds.size() != 4 || metrics.size() != 2) return std::nullopt;

    RawTestGeometry geometry;
    geometry.display = {std::string(session_id), std::string(*target), *w, *h, *rot, *cap_w, *cap_h, *display_id};
    geometry.window_bounds = {bounds[0], bounds[1], bounds[2], bounds[3]};
    geometry.real_metrics = {metrics[0], metrics[1]};
    geometry.selected_source = std::string(value("src").value_or("unknown"));
    geometry.resource_orientation = value("res").and_then(parse_i32_word).value_or(0);
    for (const std::string_view item :
         readable_pieces<std::string_view>(value("degraded").value_or("none"), ',', [](std::string_view p) {
             return p.empty() || p == "none" ? std::nullopt : std::optional(p);
         })) {
        geometry.degraded.emplace_back(item);
    }
    geometry.raw = std::string(args);
    geometry.ready_seq = seq;
    if (name == "RAW_TEST_READY2") return CalRecord{CalRawTestReady2{std::move(geometry)}};
    return CalRecord{CalRawTestGeom{std::move(geometry)}};
}

std::string clean_dirty_reason(std::string_view word) {
    std::string out;
    std::size_t characters = 0;
    std::size_t pos = 0;
    while (pos < word.size() && characters < 64) {
        const common::Utf8Char c = common::decode_utf8_char(word, pos);
        if (!(c.valid && common::is_unicode_white_space(c.code_point))) {
            out.append(word.substr(pos, c.length));
            ++characters;
        }
        pos += c.length;
    }
    return out;
}

std::string_view orientation_word(int orientation) {
    switch (orientation) {
        case 0: return "portrait";
        case 1: return "landscape";
        case 2: return "reverseLandscape";
        default: return {};
    }
}

SweepObservation match_sweep_hit(const CalRecord& record, int expected_orientation,
                                 std::chrono::steady_clock::time_point since,
                                 std::chrono::steady_clock::time_point now) {
    if (const auto* hit = std::get_if<CalRawTestHit>(&record.report)) {
        const std::string_view expected = orientation_word(expected_orientation);
        if (expected.empty() || hit->target != expected || hit->action_masked != 0) return SweepNoMatch{};
        const auto elapsed = now > since ? std::chrono::duration_cast<std::chrono::milliseconds>(now - since).count()
                                         : 0;
        return SweepHit{*hit, static_cast<std::uint64_t>(elapsed)};
    }
    if (const auto* error = std::get_if<CalRawTestError>(&record.report)) {
        std::string text = error->code;
        if (!error->diagnostics.empty()) text += ":" + error->diagnostics;
        text += " raw=" + error->raw;
        return SweepError{std::move(text)};
    }
    return SweepNoMatch{};
}

}  // namespace vokta::cursor_link
