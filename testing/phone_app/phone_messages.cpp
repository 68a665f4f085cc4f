#include "testing/phone_app/phone_messages.hpp"

#include <charconv>
#include <limits>

#include <nlohmann/json.hpp>

#include "common/json/value.hpp"

namespace vokta::testing::phone_app {

namespace {

using json::Value;

// The desktop writes plain decimal digits; anything else is a fault the double should show.
template <class T>
std::optional<T> number(std::string_view text) {
    if (text.empty() || text.front() == '+') return std::nullopt;
    T value{};
    const auto* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || at != end) return std::nullopt;
    return value;
}

std::string join(std::initializer_list<std::string_view> words) {
    std::string out;
    for (const auto word : words) {
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

std::optional<std::string> string_member(const Value& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

template <class T>
std::optional<T> unsigned_member(const Value& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_number_unsigned()) return std::nullopt;
    const auto value = it->get<std::uint64_t>();
    if (value > std::numeric_limits<T>::max()) return std::nullopt;
    return static_cast<T>(value);
}

DesktopMessage parse_hi(std::string_view rest) {
    auto parsed = json::parse(rest);
    if (!parsed || !parsed->is_object()) return Unknown{};
    const Value& object = *parsed;
    HiReply hi;
    hi.verdict = string_member(object, "verdict").value_or("");
    hi.protocol = unsigned_member<std::uint32_t>(object, "protocol");
    hi.desktop_id = string_member(object, "desktopId");
    hi.secret = string_member(object, "secret");
    hi.upload_port = unsigned_member<std::uint16_t>(object, "uploadPort");
    hi.bundled_app_version = string_member(object, "bundledAppVersion").value_or("");
    hi.desktop_version = string_member(object, "desktopVersion").value_or("");
    if (const auto it = object.find("features"); it != object.end() && it->is_array()) {
        std::vector<std::string> features;
        for (const auto& tag : *it) {
            if (tag.is_string()) features.push_back(tag.get<std::string>());
        }
        hi.features = std::move(features);
    }
    hi.canonical = is_canonical_json(rest);
    return hi;
}

// "CAL" sid, then "seq name [detail]" in REST.
DesktopMessage parse_cal(std::string_view arg, std::string_view rest) {
    const auto first = rest.find(' ');
    if (arg.empty() || first == std::string_view::npos) return Unknown{};
    const auto seq = number<std::uint32_t>(rest.substr(0, first));
    auto tail = rest.substr(first + 1);
    const auto second = tail.find(' ');
    const auto name = tail.substr(0, second);
    if (!seq || name.empty()) return Unknown{};
    CalRequest request{std::string(arg), *seq, std::string(name), {}, 0};
    if (second != std::string_view::npos) request.detail = std::string(tail.substr(second + 1));
    return request;
}

// "CDIAGREQ name [detail] hz=N": the rate is always the last word.
DesktopMessage parse_diag_request(std::string_view body) {
    const auto hz_at = body.rfind(" hz=");
    if (hz_at == std::string_view::npos) return Unknown{};
    const auto hz = number<std::uint32_t>(body.substr(hz_at + 4));
    const auto words = body.substr(0, hz_at);
    const auto blank = words.find(' ');
    const auto name = words.substr(0, blank);
    if (!hz || name.empty()) return Unknown{};
    DiagRequest request{std::string(name), {}, *hz};
    if (blank != std::string_view::npos) request.detail = std::string(words.substr(blank + 1));
    return request;
}

DesktopMessage parse_context(std::string_view body) {
    std::vector<std::string_view> words;
    while (!body.empty()) {
        const auto blank = body.find(' ');
        words.push_back(body.substr(0, blank));
        if (blank == std::string_view::npos) break;
        body.remove_prefix(blank + 1);
    }
    if (words.size() != 9) return Unknown{};
    const auto epoch = number<std::uint64_t>(words[0]);
    const auto generation = number<std::uint32_t>(words[1]);
    const auto display = number<std::int32_t>(words[3]);
    if (!epoch || !generation || !display || words[2].empty()) return Unknown{};
    return CursorContext{*epoch,
                         *generation,
                         std::string(words[2]),
                         *display,
                         std::string(words[4]),
                         std::string(words[5]),
                         std::string(words[6]),
                         std::string(words[7]),
                         words[8] == "content_v1",
                         0};
}

}  // namespace

std::string hello_text(const Hello& hello) {
    Value record = Value::object();
    const auto put_text = [&](const char* name, const std::string& value) {
        if (!value.empty()) json::map_insert(record, name, value);
    };
    put_text("appVersion", hello.app_version);
    put_text("model", hello.model);
    put_text("platform", hello.platform);
    put_text("deviceKey", hello.device_key);
    put_text("secret", hello.secret);
    if (hello.protocol) json::map_insert(record, "protocol", *hello.protocol);
    if (!hello.features.empty()) json::map_insert(record, "features", hello.features);
    return join({"HELLO", hello.arg, json::to_string(record)});
}

std::string ping_text(std::string_view arg) { return arg.empty() ? std::string("PING") : join({"PING", arg}); }

std::string device_text(const DeviceFingerprint& d) {
    const Value record = json::map_object({{"manufacturer", d.manufacturer},
                                           {"brand", d.brand},
                                           {"device", d.device},
                                           {"model", d.model},
                                           {"natW", d.nat_w},
                                           {"natH", d.nat_h},
                                           {"density", d.density},
                                           {"api", d.api}});
    return join({"DEV", "-", json::to_string(record)});
}

std::string display_state_text(std::uint32_t seq, std::string_view document) {
    return join({"DSTATE", "-", std::to_string(seq), document});
}

std::string display_state_document(std::uint64_t topology_epoch) {
    const Value display = json::map_object({{"displayId", 0}, {"wPx", 1080}, {"hPx", 2400}, {"rotation", 0}});
    Value displays = Value::array();
    displays.push_back(display);
    return json::to_string(json::map_object({{"topologyEpoch", topology_epoch}, {"displays", displays}}));
}

std::string display_dirty_text(std::string_view reason) { return join({"DSDIRTY", "-", reason}); }

std::string rotation_text(std::uint16_t rotation, std::uint32_t width, std::uint32_t height) {
    return join({"ROT", "-", std::to_string(rotation), std::to_string(width), std::to_string(height)});
}

std::string cal_report_text(std::string_view session_id, std::uint32_t seq, std::string_view name,
                            std::string_view args) {
    const auto seq_text = std::to_string(seq);
    return args.empty() ? join({"CAL", session_id, seq_text, name}) : join({"CAL", session_id, seq_text, name, args});
}

std::string ack_text(std::string_view session_id, std::uint32_t seq) {
    return join({"ACK", session_id, std::to_string(seq)});
}

std::string context_ready_text(std::uint64_t epoch, std::uint32_t generation, std::int32_t display_id) {
    return join(
        {"CURSOR_CONTEXT_READY", std::to_string(epoch), std::to_string(generation), std::to_string(display_id)});
}

std::string log_text(std::string_view text) { return join({"LOG", "-", text}); }

std::string log2_text(std::string_view session_id, std::uint64_t app_seq, std::uint64_t app_mono_ms,
                      std::int64_t app_session_ms, std::string_view text) {
    return join({"LOG2", "-", session_id, std::to_string(app_seq), std::to_string(app_mono_ms),
                 std::to_string(app_session_ms), text});
}

std::string cdiag_text(std::string_view report_json) { return join({"CDIAG", "-", report_json}); }

bool is_canonical_json(std::string_view text) {
    const auto parsed = json::parse(text);
    return parsed && json::to_string(*parsed) == text;
}

std::optional<CursorPacket> parse_cursor_packet(std::string_view bytes) {
    if (bytes.size() != 8 || static_cast<std::uint8_t>(bytes[0]) != 0x01) return std::nullopt;
    const auto u8 = [&](std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); };
    const auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(u8(at) | (u8(at + 1) << 8)); };
    return CursorPacket{u8(0), u8(1), u16(2), u16(4), u16(6)};
}

Words cut_words(std::string_view text) {
    Words words;
    const auto first = text.find(' ');
    words.kind = text.substr(0, first);
    if (first == std::string_view::npos) return words;
    const auto after = text.substr(first + 1);
    const auto second = after.find(' ');
    words.arg = after.substr(0, second);
    if (second != std::string_view::npos) words.rest = after.substr(second + 1);
    return words;
}

DesktopMessage parse_desktop_text(std::string_view text) {
    const auto words = cut_words(text);
    const auto first = text.find(' ');
    const auto body = first == std::string_view::npos ? std::string_view{} : text.substr(first + 1);
    if (words.kind == "OK") return first == std::string_view::npos ? DesktopMessage{OkReply{}} : Unknown{};
    if (words.kind == "HI") return parse_hi(body);
    if (words.kind == "DSACK") {
        if (const auto seq = number<std::uint32_t>(body)) return DisplayStateAck{*seq};
        return Unknown{};
    }
    if (words.kind == "ACK") {
        const auto seq = number<std::uint32_t>(words.rest);
        if (words.arg.empty() || !seq) return Unknown{};
        return CalReportAck{std::string(words.arg), *seq};
    }
    if (words.kind == "CAL") return parse_cal(words.arg, words.rest);
    if (words.kind == "CDIAGREQ") return parse_diag_request(body);
    if (words.kind == "CURSOR_CONTEXT") return parse_context(body);
    return Unknown{};
}

}  // namespace vokta::testing::phone_app
