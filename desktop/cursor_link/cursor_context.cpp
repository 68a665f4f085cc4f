#include "desktop/cursor_link/cursor_context.hpp"

#include <cstdio>

#include "common/text.hpp"
#include "common/utf8.hpp"
#include "desktop/cursor_link/calibration_requests.hpp"
#include "desktop/cursor_link/trust_store.hpp"
#include "platform/atomic_wait.hpp"

namespace vokta::cursor_link {
namespace {

std::string fixed_two(double value) {
    char out[512];
    std::snprintf(out, sizeof out, "%.2f", value);
    return out;
}

bool confirms(const std::optional<CursorContextAck>& ack, const CursorContext& context) {
    return ack && ack->topology_epoch == context.epoch && ack->cursor_generation == context.generation &&
           ack->display_id == context.cursor_display_id;
}

// Waits on `context_wake` until the confirmation is stored or `wait` has passed since `from`.
bool await_confirmation(CursorLinkState& state, const CursorContext& context,
                        std::chrono::steady_clock::time_point from, std::chrono::milliseconds wait) {
    while (true) {
        std::uint32_t seen = 0;
        {
            const auto ack = state.cursor_context_ack.lock();
            if (confirms(*ack, context)) return true;
            seen = state.context_wake.load();
        }
        const auto left = from + wait - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return false;
        (void)platform::wait_on_word(state.context_wake, seen,
                                     std::chrono::duration_cast<std::chrono::nanoseconds>(left));
    }
}

}  // namespace

std::string cursor_context_text(const CursorContext& c) {
    return "CURSOR_CONTEXT " + std::to_string(c.epoch) + " " + std::to_string(c.generation) + " " + c.topology_kind +
           " " + std::to_string(c.cursor_display_id) + " " + fixed_two(c.x) + " " + fixed_two(c.y) + " " +
           fixed_two(c.w) + " " + fixed_two(c.h) + " content_v1";
}

bool is_topology_kind_word(std::string_view kind) {
    if (kind.empty()) return false;
    std::size_t pos = 0;
    while (pos < kind.size()) {
        const common::Utf8Char c = common::decode_utf8_char(kind, pos);
        if (c.valid && (common::is_unicode_white_space(c.code_point) || c.code_point < 0x20 ||
                        (c.code_point >= 0x7F && c.code_point < 0xA0))) {
            return false;
        }
        pos += c.length;
    }
    return true;
}

std::expected<bool, std::string> send_cursor_context(CursorLink& link, const CursorContext& context) {
    if (!is_topology_kind_word(context.topology_kind)) return std::unexpected(std::string("cursor_context_invalid"));
    CursorLinkState& state = link.state();
    std::optional<MessageOrigin> target;
    {
        const auto fields = state.lock();
        target = live_target(*fields);
    }
    if (!target) return std::unexpected(std::string("no_peer"));
    const std::string text = cursor_context_text(context);
    link.cal_log("PC", "tx " + text);
    state.cursor_context_ack.lock()->reset();
    for (const auto wait : kContextAttemptWaits) {
        const auto sent_at = std::chrono::steady_clock::now();
        (void)send_text_checked(*target, text);
        if (await_confirmation(state, context, sent_at, wait)) return true;
    }
    link.cal_log("PC", "CURSOR_CONTEXT epoch=" + std::to_string(context.epoch) +
                           " generation=" + std::to_string(context.generation) + " no READY");
    return false;
}

std::string trusted_app_version(const CursorLink& link) {
    const TrustStore store = load_trust_store(link.files());
    return store.device ? store.device->app_version : std::string();
}

}  // namespace vokta::cursor_link
