#include "desktop/cursor_link/link_payloads.hpp"

#include "common/json/decode.hpp"
#include "common/json/verbatim.hpp"

namespace vokta::cursor_link {
namespace {

using json::Value;

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Clang 14 does not deduce an aggregate's template arguments by itself.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

Value phone_text(const std::shared_ptr<const std::string>& text) {
    return text ? json::verbatim(*text) : Value(nullptr);
}

void put_display(Value& out, const RawTestDisplay& d) {
    out["sessionId"] = d.session_id;
    out["target"] = d.target;
    out["wPx"] = d.w_px;
    out["hPx"] = d.h_px;
    out["rotation"] = d.rotation;
    out["capW"] = d.cap_w;
    out["capH"] = d.cap_h;
    out["displayId"] = d.display_id;
}

void put_geometry(Value& out, const RawTestGeometry& g) {
    put_display(out, g.display);
    out["windowBounds"] = Value::array(
        {g.window_bounds[0], g.window_bounds[1], g.window_bounds[2], g.window_bounds[3]});
    out["realMetrics"] = Value::array({g.real_metrics[0], g.real_metrics[1]});
    out["selectedSource"] = g.selected_source;
    out["resourceOrientation"] = g.resource_orientation;
    out["degraded"] = g.degraded;
    out["raw"] = g.raw;
    out["readySeq"] = g.ready_seq;
}

Value cal_value(const CalRecord& record) {
    Value out = Value::object();
    out["kind"] = std::string(cal_kind(record));
    std::visit(Overloaded{
                   [&](const CalDevice& r) { out["fingerprint"] = json::encode(r.fingerprint); },
                   [&](const RotationRecord& r) {
                       out["surfaceRotation"] = r.surface_rotation;
                       out["wPx"] = r.w_px;
                       out["hPx"] = r.h_px;
                   },
                   [&](const CalDisplayDirty& r) { out["reason"] = r.reason; },
                   [&](const DisplayStateRecord& r) {
                       out["topologyEpoch"] = r.topology_epoch;
                       out["state"] = phone_text(r.text);
                   },
                   [&](const CalRawTestReady& r) {
                       put_display(out, r.display);
                       out["raw"] = r.raw;
                       out["readySeq"] = r.ready_seq;
                   },
                   [&](const CalRawTestReady2& r) { put_geometry(out, r.geometry); },
                   [&](const CalRawTestGeom& r) { put_geometry(out, r.geometry); },
                   [&](const CalRawTestError& r) {
                       out["sessionId"] = r.session_id;
                       out["code"] = r.code;
                       out["diagnostics"] = r.diagnostics;
                       out["raw"] = r.raw;
                   },
                   [&](const CalRawTestHit& r) {
                       out["sessionId"] = r.session_id;
                       out["target"] = r.target;
                       out["actionMasked"] = r.action_masked;
                       out["deviceId"] = r.device_id;
                       out["source"] = r.source;
                       out["toolType"] = r.tool_type;
                       out["pointerCount"] = r.pointer_count;
                       out["rawX"] = r.raw_x;
                       out["rawY"] = r.raw_y;
                       out["x"] = r.x;
                       out["y"] = r.y;
                       out["eventTimeMs"] = r.event_time_ms;
                       out["downTimeMs"] = r.down_time_ms;
                   },
               },
               record.report);
    return out;
}

}  // namespace

std::string_view cal_kind(const CalRecord& record) {
    static constexpr std::string_view kinds[] = {"device",       "rot",          "displayDirty",
                                                 "displayState", "rawTestReady", "rawTestReady2",
                                                 "rawTestGeom",  "rawTestError", "rawTestHit"};
    static_assert(std::size(kinds) == std::variant_size_v<decltype(record.report)>);
    return kinds[record.report.index()];
}

std::string payload_text(const CursorLinkStatus& status) { return json::encode_text(status); }

std::string payload_text(const OfferNotice& notice) { return json::encode_text(notice); }

std::string payload_text(const TrustNotice& notice) { return json::encode_text(notice); }

std::string payload_text(const CalRecord& record) { return json::to_string(cal_value(record)); }

std::string payload_text(const BlobTransferProgress& progress) { return json::encode_text(progress); }

std::string payload_text(const std::optional<RotationRecord>& rotation) {
    return rotation ? json::encode_text(*rotation) : "null";
}

std::string payload_text(const std::optional<DisplayStateRecord>& display_state) {
    if (!display_state) {
        return "null";
    }
    Value out = Value::object();
    out["topologyEpoch"] = display_state->topology_epoch;
    out["state"] = phone_text(display_state->text);
    return json::to_string(out);
}

}  // namespace vokta::cursor_link
