#include "desktop/usb/hid_session/hid_session_commands.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/usb/hid_session/hid_session_state.hpp"

namespace vokta::hid_session {

using commands::CommandContext;
using commands::CommandOutcome;
using commands::json_arg;
using commands::state_arg;

namespace {

using hid_session::HidSessionState;

constexpr std::string_view kHidStateKey = "hid";
constexpr std::string_view kArgsKey = "args";
constexpr std::size_t kTransportPosition = 2;  // in the array form of the start arguments

// A transport given as null is refused: only its absence means the accessory.
std::optional<json::Error> null_transport(const json::Value& args) {
    const json::Value* transport = nullptr;
    if (args.is_object()) {
        const auto found = args.find("transport");
        if (found != args.end()) transport = &*found;
    } else if (args.is_array() && args.size() > kTransportPosition) {
        transport = &args[kTransportPosition];
    }
    if (transport == nullptr || !transport->is_null()) return std::nullopt;
    auto decoded = json::decode<hid_session::TransportChoice>(*transport);
    if (decoded) return std::nullopt;
    return std::move(decoded.error());
}

std::expected<hid_session::HidSessionStartArgs, json::Value> start_args(const CommandContext& context) {
    auto value = commands::argument_value(context, kArgsKey);
    if (!value) return std::unexpected(std::move(value.error()));
    if (auto refused = null_transport(**value)) {
        return std::unexpected(json::Value(commands::invalid_args_text(context.call.name, kArgsKey, refused->message)));
    }
    return json_arg<hid_session::HidSessionStartArgs>(context, kArgsKey);
}

CommandOutcome send_report(const CommandContext& context, std::uint16_t kind) {
    auto state = state_arg<HidSessionState>(context, kHidStateKey);
    if (!state) return std::unexpected(state.error());
    auto report = json_arg<std::vector<std::uint8_t>>(context, "report");
    if (!report) return std::unexpected(report.error());
    // A touch move dropped under backpressure is no failure of the call.
    if (auto sent = (*state)->send_direct(kind, std::move(*report)); !sent) {
        return std::unexpected(json::Value(sent.error()));
    }
    return json::Value(nullptr);
}

}  // namespace

CommandOutcome hid_session_start_command(const CommandContext& context) {
    auto state = state_arg<HidSessionState>(context, kHidStateKey);
    if (!state) return std::unexpected(state.error());
    auto args = start_args(context);
    if (!args) return std::unexpected(args.error());
    auto started = (*state)->start_session(*args);
    if (!started) return std::unexpected(json::Value(started.error()));
    return json::encode(*started);
}

CommandOutcome hid_session_stop_command(const CommandContext& context) {
    auto state = state_arg<HidSessionState>(context, kHidStateKey);
    if (!state) return std::unexpected(state.error());
    (*state)->stop_command();
    return json::Value(nullptr);
}

CommandOutcome hid_send_touch_command(const CommandContext& context) {
    return send_report(context, hid_session::touch_report_kind);
}

CommandOutcome hid_send_mouse_command(const CommandContext& context) {
    return send_report(context, hid_session::mouse_report_kind);
}

CommandOutcome hid_send_key_command(const CommandContext& context) {
    return send_report(context, hid_session::keyboard_report_kind);
}

constexpr auto kHidSessionEntries = commands::sorted_entries({
    {"hid_send_key", commands::CommandKind::Synchronous, &hid_send_key_command},
    {"hid_send_mouse", commands::CommandKind::Synchronous, &hid_send_mouse_command},
    {"hid_send_touch", commands::CommandKind::Synchronous, &hid_send_touch_command},
    {"hid_session_start", commands::CommandKind::Synchronous, &hid_session_start_command,
     commands::FailureShown::ToUser},
    {"hid_session_stop", commands::CommandKind::Synchronous, &hid_session_stop_command},
});

commands::CommandEntries hid_session_command_entries() { return {commands::Wing::Usb, kHidSessionEntries}; }

}  // namespace vokta::hid_session
