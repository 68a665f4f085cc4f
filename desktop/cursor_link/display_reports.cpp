#include "desktop/cursor_link/display_reports.hpp"

#include <cstdio>

#include "common/json/decode.hpp"
#include "common/log/log.hpp"
#include "desktop/cursor_link/cal_reports.hpp"
#include "desktop/cursor_link/calibration_log.hpp"
#include "desktop/cursor_link/dispatcher.hpp"
#include "desktop/cursor_link/link_status.hpp"
#include "desktop/cursor_link/receive_loop.hpp"
#include "desktop/cursor_link/report_words.hpp"

#include <nlohmann/json.hpp>

namespace vokta::cursor_link {

void handle_device(CursorLink& link, std::string_view rest, const MessageOrigin& origin, AppHandle& app) {
    auto fingerprint = json::decode_text<DeviceFingerprint>(rest);
    if (!fingerprint) {
        link.cal_log("PC", "rx DEV malformed from " + origin_log_text(origin));
        return;
    }
    if (!is_from_peer(link, origin)) return;
    link.cal_log("PC", "rx DEV from " + origin_log_text(origin) + ": " + escape_log_text(fingerprint->manufacturer) +
                           "/" + escape_log_text(fingerprint->model) + " " + std::to_string(fingerprint->nat_w) + "x" +
                           std::to_string(fingerprint->nat_h));
    auto document = json::parse(rest);
    {
        auto fields = link.state().lock();
        fields->display.device = *fingerprint;
        fields->display.device_document = document ? std::make_shared<const json::Value>(std::move(*document))
                                                   : nullptr;
    }
    emit_cal_event(app, CalRecord{CalDevice{std::move(*fingerprint)}});
}

std::optional<std::uint64_t> topology_epoch_of(const json::Value& document) {
    if (!document.is_object()) return std::nullopt;
    const auto found = document.find("topologyEpoch");
    if (found == document.end()) return std::nullopt;
    if (found->is_number_unsigned()) return found->get<std::uint64_t>();
    if (found->is_number_integer() && found->get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(found->get<std::int64_t>());
    }
    return std::nullopt;
}

void handle_display_state(CursorLink& link, std::string_view rest, const MessageOrigin& origin, AppHandle& app) {
    const std::size_t blank = rest.find(' ');
    if (blank == std::string_view::npos) return;
    const auto seq = parse_u32_word(rest.substr(0, blank));
    if (!seq) return;
    if (!is_from_peer(link, origin)) return;
    send_text(origin, "DSACK " + std::to_string(*seq));
    const std::string_view text = rest.substr(blank + 1);
    const std::string seq_text = std::to_string(*seq);
    // Measured before any reading, so an oversized document is never parsed.
    if (text.size() > kDisplayStateLimit) {
        VOKTA_LOG_WARN(display_diag_target, "display DSTATE rejected: oversized", {"seq", *seq},
                       {"payload_bytes", text.size()});
        link.cal_log("PC", "rx DSTATE seq=" + seq_text + " oversized (" + std::to_string(text.size()) + " bytes)");
        return;
    }
    auto document = json::parse(text);
    if (!document) {
        VOKTA_LOG_WARN(display_diag_target, "display DSTATE rejected: malformed json", {"seq", *seq},
                       {"payload_bytes", text.size()});
        link.cal_log("PC", "rx DSTATE seq=" + seq_text + " malformed json");
        return;
    }
    const auto epoch = topology_epoch_of(*document);
    if (!epoch) {
        VOKTA_LOG_WARN(display_diag_target, "display DSTATE rejected: missing topology epoch", {"seq", *seq});
        link.cal_log("PC", "rx DSTATE seq=" + seq_text + " missing topologyEpoch");
        return;
    }
    auto shared = std::make_shared<const json::Value>(std::move(*document));
    auto phone_text = std::make_shared<const std::string>(text);
    {
        auto fields = link.state().lock();
        if (fields->display.display_state_seq && *seq <= *fields->display.display_state_seq) return;
        fields->display.display_state_seq = *seq;
        fields->display.display_state_doc = DisplayStateDoc{std::move(shared), *epoch, phone_text};
    }
    const std::string source = origin_log_text(origin);
    VOKTA_LOG_INFO(display_diag_target, "display DSTATE accepted", {"source", source}, {"seq", *seq}, {"epoch", *epoch},
                   {"payload", text});
    link.cal_log("PC", "rx DSTATE seq=" + seq_text + " epoch=" + std::to_string(*epoch));
    session_log_line(link.state(), "dstate epoch=" + std::to_string(*epoch) + " reason=rx_seq_" + seq_text +
                                       " payload=" + escape_log_text(text));
    emit_cal_event(app, CalRecord{DisplayStateRecord{*epoch, std::move(phone_text)}});
}

void handle_display_dirty(CursorLink& link, std::string_view rest, const MessageOrigin& origin, AppHandle& app) {
    if (!is_from_peer(link, origin)) return;
    std::string reason = clean_dirty_reason(rest);
    bool cached = false;
    {
        const auto fields = link.state().lock();
        cached = fields->display.display_state_doc.has_value();
    }
    const std::string shown = escape_log_text(reason);
    link.cal_log("PC", "rx DSDIRTY reason=" + shown);
    if (!cached) link.cal_log("PC", "rx DSDIRTY while no DSTATE cached yet reason=" + shown);
    emit_cal_event(app, CalRecord{CalDisplayDirty{std::move(reason)}});
}

void handle_rotation(CursorLink& link, std::string_view rest, const MessageOrigin& origin, AppHandle& app) {
    const auto words = split_words(rest);
    std::optional<RotationReport> report;
    if (words.size() >= 3) {
        const auto rotation = parse_u16_word(words[0]);
        const auto width = parse_u32_word(words[1]);
        const auto height = parse_u32_word(words[2]);
        if (rotation && width && height) report = RotationReport{*rotation, *width, *height};
    }
    // Asked in every case: even an unreadable report keeps the phone's route alive.
    const bool from_peer = is_from_peer(link, origin);
    if (!report || !from_peer) {
        std::fprintf(stderr, "[DEZov] rx ROT ignored from %s: %s\n", origin_log_text(origin).c_str(),
                     escape_log_text(rest).c_str());
        return;
    }
    {
        auto fields = link.state().lock();
        const auto& stored = fields->display.rotation_report;
        if (stored && stored->surface_rotation == report->surface_rotation && stored->width == report->width &&
            stored->height == report->height) {
            return;
        }
        fields->display.rotation_report = report;
    }
    const std::string source = origin_log_text(origin);
    VOKTA_LOG_INFO(display_diag_target, "display ROT changed", {"source", source},
                   {"surface_rotation", report->surface_rotation}, {"width_px", report->width},
                   {"height_px", report->height});
    link.cal_log("PC", "rx ROT from " + source + ": rot=" + std::to_string(report->surface_rotation) +
                           " size=" + std::to_string(report->width) + "x" + std::to_string(report->height));
    emit_cal_event(app, CalRecord{RotationRecord{report->surface_rotation, report->width, report->height}});
}

std::optional<DisplayStateRecord> display_state_snapshot(CursorLinkState& state) {
    const auto fields = state.lock();
    if (!fields->display.display_state_doc) return std::nullopt;
    return DisplayStateRecord{fields->display.display_state_doc->topology_epoch,
                              fields->display.display_state_doc->text};
}

std::optional<RotationRecord> rotation_snapshot(CursorLinkState& state) {
    const auto fields = state.lock();
    if (!fields->display.rotation_report) return std::nullopt;
    const RotationReport& r = *fields->display.rotation_report;
    return RotationRecord{r.surface_rotation, r.width, r.height};
}

std::optional<DeviceFingerprint> device_snapshot(CursorLinkState& state) { return state.peer_info(); }

}  // namespace vokta::cursor_link
