#include "desktop/usb/bridge_board/bridge_board_commands.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "common/log/log.hpp"
#include "desktop/base/commands/blocking_work.hpp"
#include "desktop/bridge/serial_link/serial_link.hpp"
#include "desktop/usb/bridge_board/bridge_exchanges.hpp"
#include "desktop/usb/bridge_board/bridge_records.hpp"
#include "desktop/usb/hid_session/hid_session_state.hpp"
#include "desktop/usb/hid_transport/hid_transport.hpp"

namespace vokta::bridge_board {

using commands::CommandContext;
using commands::CommandOutcome;
using commands::json_arg;
using commands::state_arg;

namespace {

using serial_link::BridgeLinkRegistry;

constexpr std::string_view kSerialKey = "serial";
constexpr std::string_view kRuntimeKey = "runtime";
constexpr std::string_view kPortKey = "port";
// The reading commands share it, whichever of them failed to join.
constexpr std::string_view kReadJoinFailed = "probe_join_failed: ";

// What every command of the bridge needs: the link registry, the runtime and the port.
struct BridgeCall {
    std::shared_ptr<BridgeLinkRegistry> serial;
    std::shared_ptr<commands::AsyncRuntime> runtime;
    std::string port;
};

std::expected<BridgeCall, json::Value> bridge_call(const CommandContext& context) {
    auto serial = state_arg<BridgeLinkRegistry>(context, kSerialKey);
    if (!serial) return std::unexpected(serial.error());
    auto runtime = state_arg<commands::AsyncRuntime>(context, kRuntimeKey);
    if (!runtime) return std::unexpected(runtime.error());
    auto port = json_arg<std::string>(context, kPortKey);
    if (!port) return std::unexpected(port.error());
    return BridgeCall{std::move(*serial), std::move(*runtime), std::move(*port)};
}

// A reading command's answer: the value, the exchange's error text, or how its task failed.
template <class T>
CommandOutcome read_answer(const std::expected<std::expected<T, std::string>, std::string>& joined) {
    if (!joined) return std::unexpected(json::Value(std::string(kReadJoinFailed) + joined.error()));
    if (!*joined) return std::unexpected(json::Value(joined->error()));
    return json::encode(**joined);
}

BridgeUsbName usb_name(const serial_link::BridgeName& name) { return BridgeUsbName{name.manufacturer, name.product}; }

// The failure travels as an error object whose keys come out sorted.
json::Value change_error(const BridgeChangeFailure& failure) {
    auto error = json::encode(failure);
    json::sort_keys(error);
    return error;
}

CommandOutcome refused_change(std::string_view code) {
    return std::unexpected(change_error(BridgeChangeFailure{std::string(code), false, std::nullopt, std::nullopt}));
}

// Whether a session was running; a change never happens under one.
bool stop_hid_session(const CommandContext& context) {
    const auto session = context.app.state().get<hid_session::HidSessionState>();
    return session && session->stop_from_lifecycle();
}

CommandOutcome change_answer(const std::expected<bridge_board::BridgeChangeOutcome, std::string>& joined,
                             bool session_was_running, std::string_view join_failed_log, std::string_view join_code) {
    if (!joined) {
        VOKTA_LOG_WARN(hid_transport::log_target, std::string(join_failed_log) + joined.error());
        return std::unexpected(
            change_error(BridgeChangeFailure{std::string(join_code), session_was_running, std::nullopt, std::nullopt}));
    }
    const auto& outcome = *joined;
    if (outcome) {
        return json::encode(
            BridgeChangeResult{outcome->board_id, usb_name(outcome->name), outcome->hid_ready, session_was_running});
    }
    const auto& failed = outcome.error();
    return std::unexpected(change_error(
        BridgeChangeFailure{failed.code, session_was_running,
                            failed.observed_name ? std::optional(usb_name(*failed.observed_name)) : std::nullopt,
                            failed.observed_board_id}));
}

}  // namespace

CommandOutcome esp32_get_name_command(const CommandContext& context) {
    auto call = bridge_call(context);
    if (!call) return std::unexpected(call.error());
    return read_answer(commands::run_blocking(
        *call->runtime,
        [serial = call->serial, port = call->port]() -> std::expected<std::optional<BridgeUsbName>, std::string> {
            auto name = bridge_board::bridge_get_name(*serial, port);
            if (!name) return std::unexpected(std::move(name.error()));
            if (!*name) return std::nullopt;
            return usb_name(**name);
        }));
}

CommandOutcome esp32_get_profile_command(const CommandContext& context) {
    auto call = bridge_call(context);
    if (!call) return std::unexpected(call.error());
    return read_answer(commands::run_blocking(
        *call->runtime,
        [serial = call->serial, port = call->port]() -> std::expected<std::optional<BridgeProfile>, std::string> {
            auto link = serial_link::open_bridge_port(*serial, port);
            if (!link) return std::unexpected(std::move(link.error()));
            switch (serial_link::peer_status(**link).ios_profile) {
                case serial_link::IosProfile::ios: return BridgeProfile::ios;
                case serial_link::IosProfile::android: return BridgeProfile::android;
                case serial_link::IosProfile::not_reported: break;
            }
            return std::nullopt;
        }));
}

CommandOutcome esp32_set_name_command(const CommandContext& context) {
    auto call = bridge_call(context);
    if (!call) return std::unexpected(call.error());
    auto mfr = json_arg<std::string>(context, "mfr");
    if (!mfr) return std::unexpected(mfr.error());
    auto prod = json_arg<std::string>(context, "prod");
    if (!prod) return std::unexpected(prod.error());
    const auto name = normalize_bridge_name(*mfr, *prod);
    if (!name) return refused_change(app_link::esp32_name_invalid);
    const bool session_was_running = stop_hid_session(context);
    return change_answer(commands::run_blocking(*call->runtime,
                                                [serial = call->serial, port = call->port, usb = *name] {
                                                    return bridge_board::bridge_set_name(
                                                        *serial, port, serial_link::BridgeName{usb.mfr, usb.prod});
                                                }),
                         session_was_running, "esp32 set_name join failed: ", app_link::esp32_name_write_failed);
}

CommandOutcome esp32_set_profile_command(const CommandContext& context) {
    auto call = bridge_call(context);
    if (!call) return std::unexpected(call.error());
    auto text = json_arg<std::string>(context, "profile");
    if (!text) return std::unexpected(text.error());
    const auto profile = normalize_bridge_profile(*text);
    if (!profile) return refused_change(app_link::esp32_profile_invalid);
    const bool session_was_running = stop_hid_session(context);
    return change_answer(commands::run_blocking(*call->runtime,
                                                [serial = call->serial, port = call->port, target = *profile] {
                                                    return bridge_board::bridge_set_profile(*serial, port, target);
                                                }),
                         session_was_running, "esp32 set_profile join failed: ", app_link::esp32_profile_write_failed);
}

constexpr auto kBridgeBoardEntries = commands::sorted_entries({
    {"esp32_get_name", commands::CommandKind::Asynchronous, &esp32_get_name_command},
    {"esp32_get_profile", commands::CommandKind::Asynchronous, &esp32_get_profile_command},
    {"esp32_set_name", commands::CommandKind::Asynchronous, &esp32_set_name_command},
    {"esp32_set_profile", commands::CommandKind::Asynchronous, &esp32_set_profile_command},
});

commands::CommandEntries bridge_board_command_entries() { return {commands::Wing::Usb, kBridgeBoardEntries}; }

}  // namespace vokta::bridge_board
