#include "testing/phone_app/phone_logic.hpp"

#include <type_traits>

namespace vokta::testing::phone_app {

PhoneLogic::PhoneLogic(const platform::MonotonicClock& clock, PhoneProfile profile)
    : clock_(clock), profile_(std::move(profile)), arrivals_{clock.now(), {}} {}

std::string PhoneLogic::sent(std::string bytes) {
    outbound_.push_back({clock_.now(), bytes});
    return bytes;
}

std::string PhoneLogic::discover(std::string nonce, std::optional<std::string> desktop_id) {
    const std::string named = desktop_id ? *desktop_id : pairing_ ? pairing_->desktop_id : std::string();
    discovery_.reset();
    if (pairing_) discovery_ = DiscoveryExpectation{pairing_->secret, pairing_->desktop_id, nonce};
    return sent(discovery_request_text(named, nonce));
}

std::string PhoneLogic::hello_with_code(std::string_view code) {
    Hello h = profile_.hello;
    h.arg = std::string(code);
    h.secret.clear();
    return hello(h);
}

std::string PhoneLogic::hello_trusted() {
    Hello h = profile_.hello;
    h.arg = "-";
    h.secret = pairing_ ? pairing_->secret : std::string();
    return hello(h);
}

std::string PhoneLogic::hello(const Hello& hello) {
    last_keepalive_ = clock_.now();
    return sent(hello_text(hello));
}

std::string PhoneLogic::ping(std::string_view arg) {
    last_keepalive_ = clock_.now();
    return sent(ping_text(arg));
}

std::string PhoneLogic::device(const DeviceFingerprint& device) { return sent(device_text(device)); }

std::string PhoneLogic::display_state(std::string_view document) {
    return display_state(display_state_seq_ + 1, document);
}

std::string PhoneLogic::display_state(std::uint32_t seq, std::string_view document) {
    display_state_seq_ = seq;
    return sent(display_state_text(seq, document));
}

std::string PhoneLogic::display_dirty(std::string_view reason) { return sent(display_dirty_text(reason)); }

std::string PhoneLogic::rotation(std::uint16_t rotation, std::uint32_t width, std::uint32_t height) {
    return sent(rotation_text(rotation, width, height));
}

std::string PhoneLogic::cal_report(std::string_view session_id, std::string_view name, std::string_view args) {
    const auto seq = cal_report_seq_[std::string(session_id)] + 1;
    return cal_report(session_id, seq, name, args);
}

std::string PhoneLogic::cal_report(std::string_view session_id, std::uint32_t seq, std::string_view name,
                                   std::string_view args) {
    auto& last = cal_report_seq_[std::string(session_id)];
    if (seq > last) last = seq;
    return sent(cal_report_text(session_id, seq, name, args));
}

std::string PhoneLogic::context_ready(std::uint64_t epoch, std::uint32_t generation, std::int32_t display_id) {
    return sent(context_ready_text(epoch, generation, display_id));
}

std::string PhoneLogic::log(std::string_view text) { return sent(log_text(text)); }

std::string PhoneLogic::log2(std::string_view session_id, std::uint64_t app_seq, std::uint64_t app_mono_ms,
                             std::int64_t app_session_ms, std::string_view text) {
    return sent(log2_text(session_id, app_seq, app_mono_ms, app_session_ms, text));
}

std::string PhoneLogic::cdiag(std::string_view report_json) { return sent(cdiag_text(report_json)); }

std::string PhoneLogic::arrival_report() {
    return cdiag(arrival_report_json(arrivals_, clock_.now(), {"latest", std::nullopt, run_id_, target_hz_}));
}

std::string PhoneLogic::raw(std::string bytes) { return sent(std::move(bytes)); }

void PhoneLogic::on_hi(const HiReply& hi) {
    linked_ = hi.verdict == "compatible";
    if (!linked_ || !hi.secret) return;
    Pairing pairing{hi.desktop_id.value_or(pairing_ ? pairing_->desktop_id : std::string()), *hi.secret,
                    hi.upload_port};
    pairing_ = std::move(pairing);
}

std::optional<std::string> PhoneLogic::answer(CalRequest& request) {
    request.attempt = ++cal_arrivals_[{request.session_id, request.seq}];
    const auto scripted = cal_answers_.find(request.name);
    const CalAnswer& rule = scripted == cal_answers_.end() ? cal_default_ : scripted->second;
    if (!rule.on_attempt || request.attempt < *rule.on_attempt) return std::nullopt;
    return ack_text(rule.session_id.value_or(request.session_id), request.seq);
}

std::optional<std::string> PhoneLogic::answer(CursorContext& context) {
    context.attempt = ++context_arrivals_[{context.epoch, context.generation}];
    const ContextAnswer& rule = context_answer_;
    if (!rule.on_attempt || context.attempt < *rule.on_attempt) return std::nullopt;
    return context_ready_text(context.epoch, context.generation, rule.display_id.value_or(context.display_id));
}

std::optional<std::string> PhoneLogic::answer(const DiagRequest& request) {
    if (request.hz != 0) target_hz_ = request.hz;
    if (!answer_diag_) return std::nullopt;
    const auto detail = request.detail.empty() ? std::nullopt : std::optional<std::string>(request.detail);
    if (request.name == "reset") {
        arrivals_ = {clock_.now(), {}};
        run_id_ = detail;
        return std::nullopt;
    }
    if (request.name != "report") return std::nullopt;
    return cdiag_text(arrival_report_json(arrivals_, clock_.now(), {"run", detail, run_id_, target_hz_}));
}

std::vector<std::string> PhoneLogic::receive(std::string_view bytes, std::uint16_t from_port) {
    Inbound in{clock_.now(), from_port, std::string(bytes), Unknown{}};
    if (auto packet = parse_cursor_packet(bytes)) {
        in.message = *packet;
    } else if (auto answer = read_discovery_answer(bytes, discovery_)) {
        if (answer->proof_valid) discovered_port_ = answer->cursor_port;
        in.message = std::move(*answer);
    } else {
        in.message = parse_desktop_text(bytes);
    }

    std::vector<std::string> replies;
    std::visit(
        [&](auto& message) {
            using M = std::decay_t<decltype(message)>;
            if constexpr (std::is_same_v<M, HiReply>) {
                on_hi(message);
            } else if constexpr (std::is_same_v<M, OkReply>) {
                linked_ = true;
            } else if constexpr (std::is_same_v<M, CursorPacket>) {
                arrivals_.packets.push_back({in.at, message});
            } else if constexpr (std::is_same_v<M, CalRequest>) {
                auto reply = answer(message);
                if (!reply) return;
                replies.push_back(sent(std::move(*reply)));
                if (!screen_on_ || !screen_requests_.insert({message.session_id, message.seq}).second) return;
                for (auto& report : sent(screen_.on_request(message, in.at))) replies.push_back(std::move(report));
            } else if constexpr (std::is_same_v<M, CursorContext> || std::is_same_v<M, DiagRequest>) {
                if (auto reply = answer(message)) replies.push_back(sent(std::move(*reply)));
            }
        },
        in.message);
    inbound_.push_back(std::move(in));
    return replies;
}

std::vector<std::string> PhoneLogic::tick() {
    const auto now = clock_.now();
    auto out = sent(screen_.due(now));
    if (!linked_ || !profile_.keepalive) return out;
    if (last_keepalive_ && now - *last_keepalive_ < *profile_.keepalive) return out;
    out.push_back(ping());
    return out;
}

std::vector<std::string> PhoneLogic::sent(std::vector<ScreenOutput> outputs) {
    std::vector<std::string> out;
    for (auto& output : outputs) {
        if (output.kind == ScreenOutput::Kind::DisplayState) {
            out.push_back(display_state(output.text));
        } else if (screen_.session_id()) {
            out.push_back(cal_report(*screen_.session_id(), output.name, output.text));
        }
    }
    return out;
}

void PhoneLogic::script_touch_screen(TouchScreenScript script) {
    screen_.set_script(std::move(script));
    screen_on_ = true;
}

std::vector<std::string> PhoneLogic::touch_report(std::span<const std::uint8_t> report) {
    if (!screen_on_) return {};
    return sent(screen_.on_report(report, clock_.now()));
}

std::string PhoneLogic::screen_state() { return display_state(screen_.display_state_document()); }

void PhoneLogic::answer_cal(std::string name, CalAnswer answer) { cal_answers_[std::move(name)] = std::move(answer); }

void PhoneLogic::answer_cal_default(CalAnswer answer) { cal_default_ = std::move(answer); }

void PhoneLogic::answer_context(ContextAnswer answer) { context_answer_ = answer; }

void PhoneLogic::set_keepalive(std::optional<std::chrono::milliseconds> interval) { profile_.keepalive = interval; }

void PhoneLogic::set_pairing(std::optional<Pairing> pairing) { pairing_ = std::move(pairing); }

void PhoneLogic::answer_diag_requests(bool answer) { answer_diag_ = answer; }

}  // namespace vokta::testing::phone_app
