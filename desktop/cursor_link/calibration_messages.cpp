#include "desktop/cursor_link/calibration_messages.hpp"

#include <cstdio>

#include "common/text.hpp"
#include "desktop/cursor_link/cal_reports.hpp"
#include "desktop/cursor_link/calibration_log.hpp"
#include "desktop/cursor_link/dispatcher.hpp"
#include "desktop/cursor_link/link_status.hpp"
#include "desktop/cursor_link/receive_loop.hpp"
#include "desktop/cursor_link/report_words.hpp"
#include "platform/atomic_wait.hpp"

namespace vokta::cursor_link {
namespace {

// Cuts at the first blank: the part before it and the rest (empty without a blank).
std::pair<std::string_view, std::string_view> cut_blank(std::string_view text) {
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) return {text, {}};
    return {text.substr(0, blank), text.substr(blank + 1)};
}

// The record a fresh CAL report gives, or none (its malformed line already written).
std::optional<CalRecord> cal_record(CursorLink& link, std::string_view name, std::string_view sid,
                                    std::string_view args, std::uint32_t seq) {
    const auto malformed = [&] {
        link.cal_log("PC", "rx CAL " + escape_log_text(name) + " malformed args='" + escape_log_text(args) + "'");
    };
    if (name == "ERROR") {
        const auto [code, diagnostics] = cut_blank(args);
        return CalRecord{
            CalRawTestError{std::string(sid), std::string(code), std::string(diagnostics), std::string(args)}};
    }
    if (name == "RAW_TEST_HIT") {
        auto hit = parse_raw_test_hit(split_words(args), sid);
        if (!hit) return malformed(), std::nullopt;
        return CalRecord{std::move(*hit)};
    }
    if (name == "RAW_TEST_READY") {
        auto ready = parse_raw_test_ready(split_words(args), sid, seq, args);
        if (!ready) return malformed(), std::nullopt;
        link.state().note_raw_test_ready(seq, ready->display.display_id);
        return CalRecord{std::move(*ready)};
    }
    if (name == "RAW_TEST_READY2" || name == "RAW_TEST_GEOM") {
        auto record = parse_raw_test_geometry(name, sid, args, seq);
        if (!record) return malformed(), std::nullopt;
        if (const auto* ready2 = std::get_if<CalRawTestReady2>(&record->report)) {
            link.state().note_raw_test_ready(seq, ready2->geometry.display.display_id);
        }
        return record;
    }
    return std::nullopt;
}

}  // namespace

void handle_cal(CursorLink& link, std::string_view arg, std::string_view rest, const MessageOrigin& origin,
                AppHandle& app) {
    const auto [seq_text, after] = cut_blank(rest);
    const auto [name, raw_args] = cut_blank(after);
    const auto seq = parse_u32_word(seq_text);
    if (name.empty() || !seq) return;
    const std::string_view args = common::trim(raw_args);
    bool fresh = false;
    {
        auto fields = link.state().lock();
        if (!peer_matches_origin(*fields, origin, link.now()) || !fields->cal_session ||
            fields->cal_session->session_id != arg) {
            return;
        }
        fresh = fields->cal_session->seen.insert(*seq).second;
    }
    send_text(origin, "ACK " + std::string(arg) + " " + std::to_string(*seq));
    link.cal_log("PC", "rx CAL " + escape_log_text(name) + " seq=" + std::to_string(*seq) +
                           " sid=" + escape_log_text(arg) + " fresh=" + (fresh ? "true" : "false") + " args='" +
                           escape_log_text(args) + "'");
    if (!fresh) return;
    const auto record = cal_record(link, name, arg, args, *seq);
    if (!record) return;
    forward_to_sweep(link.state(), *record);
    emit_cal_event(app, *record);
}

void handle_ack(CursorLink& link, std::string_view arg, std::string_view rest, const MessageOrigin& origin) {
    const auto seq = parse_u32_word(rest);
    if (!seq) return;
    CursorLinkState& state = link.state();
    {
        auto fields = state.lock();
        if (!peer_matches_origin(*fields, origin, link.now())) return;
        if (fields->cal_session) {
            if (fields->cal_session->session_id == arg) {
                fields->cal_session->acked.insert(*seq);
            } else {
                // Written with the state lock held, which the lock order allows for this line only.
                link.cal_log("PC", "rx ACK seq=" + std::to_string(*seq) + " sid mismatch (got " + escape_log_text(arg) +
                                       ", active " + fields->cal_session->session_id + ")");
            }
        }
    }
    state.cal_wake.fetch_add(1);
    platform::wake_all(state.cal_wake);
}

void handle_context_ready(CursorLink& link, std::string_view arg, std::string_view rest, const MessageOrigin& origin) {
    if (!is_from_peer(link, origin)) return;
    std::vector<std::string_view> words = split_words(arg);
    for (const std::string_view word : split_words(rest)) words.push_back(word);
    const auto ready = parse_cursor_context_ready(words);
    if (!ready) return;
    link.cal_log("PC", "rx CURSOR_CONTEXT_READY epoch=" + std::to_string(ready->epoch) + " generation=" +
                           std::to_string(ready->generation) + " displayId=" + std::to_string(ready->display_id));
    CursorLinkState& state = link.state();
    *state.cursor_context_ack.lock() = CursorContextAck{ready->epoch, ready->generation, ready->display_id};
    state.context_wake.fetch_add(1);
    platform::wake_all(state.context_wake);
}

void handle_log(CursorLink& link, std::string_view rest, const MessageOrigin& origin) {
    if (!is_from_peer(link, origin) || rest.empty()) return;
    link.cal_log("APP", "legacyLog " + escape_log_text(rest));
}

void handle_log2(CursorLink& link, std::string_view rest, const MessageOrigin& origin) {
    if (!is_from_peer(link, origin) || rest.empty()) return;
    const auto [sid, after_sid] = cut_blank(rest);
    const auto [seq_text, after_seq] = cut_blank(after_sid);
    const auto [mono_text, after_mono] = cut_blank(after_seq);
    const auto [session_text, raw_text] = cut_blank(after_mono);
    const auto app_seq = parse_u64_word(seq_text);
    const auto app_mono = parse_u64_word(mono_text);
    const auto app_session = parse_i64_word(session_text);
    const std::string_view text = common::trim(raw_text);
    const std::string from = origin_log_text(origin);
    if (sid.empty() || text.empty() || !app_seq || !app_mono || !app_session) {
        std::fprintf(stderr, "[DEZov] malformed LOG2 from %s: %s\n", from.c_str(), escape_log_text(rest).c_str());
        return;
    }
    std::optional<std::string> active;
    {
        const auto fields = link.state().lock();
        if (fields->cal_session) active = fields->cal_session->session_id;
    }
    if (!active || *active != sid) {
        const std::string shown = active ? "Some(\"" + *active + "\")" : std::string("None");
        std::fprintf(stderr, "[DEZov] stale LOG2 ignored from %s: sid=%s seq=%llu active=%s\n", from.c_str(),
                     escape_log_text(sid).c_str(), static_cast<unsigned long long>(*app_seq), shown.c_str());
        return;
    }
    link.cal_log("APP", "appSeq=" + std::to_string(*app_seq) + " appMonoMs=" + std::to_string(*app_mono) +
                            " appSessionMs=" + std::to_string(*app_session) + " " + escape_log_text(text));
}

void handle_cdiag(CursorLink& link, std::string_view rest, const MessageOrigin& origin) {
    if (!is_from_peer(link, origin)) return;
    const auto& accept = link.services().raw_test.accept_arrival_report;
    if (!accept || !accept(rest)) link.cal_log("PC", "rx CDIAG malformed from " + origin_log_text(origin));
}

}  // namespace vokta::cursor_link
