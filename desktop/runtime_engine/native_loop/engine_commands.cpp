#include "desktop/runtime_engine/native_loop/engine_commands.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/log/log.hpp"
#include "desktop/runtime_engine/fingers/finger_drops.hpp"
#include "desktop/runtime_engine/native_loop/engine_bridge.hpp"
#include "desktop/runtime_engine/router/ui_echo.hpp"

namespace vokta::runtime_engine::native_loop {

using commands::CommandContext;
using commands::CommandOutcome;
using commands::done_or_error;
using commands::json_arg;
using commands::state_arg;

namespace {

namespace engine_bridge = runtime_engine::engine_bridge;
namespace events = runtime_engine::engine_bridge::events;
namespace webview = runtime_engine::webview;
using runtime_engine::native_loop::EngineBridgeState;
using runtime_engine::native_loop::Running;
using Delivery = std::expected<void, std::string>;

constexpr std::string_view kBridgeStateKey = "bridge";
constexpr std::string_view kDiagTarget = "vokta::runtime_diag";
constexpr std::size_t kMatrixLength = 6;

// Reads arguments in order; the first failure is the one the command answers.
class ArgReader {
public:
    explicit ArgReader(const CommandContext& context) : context_(context) {}

    template <class T>
    T required(std::string_view key) {
        if (!error_) {
            auto value = json_arg<T>(context_, key);
            if (value) {
                return std::move(*value);
            }
            error_ = std::move(value.error());
        }
        return T{};
    }

    // Absent and null both read as none.
    template <class T>
    std::optional<T> optional(std::string_view key) {
        if (error_) {
            return std::nullopt;
        }
        if (context_.call.payload.bytes() != nullptr) {
            error_ = json::Value(commands::bytes_payload_text(context_.call.name, key));
            return std::nullopt;
        }
        const auto& payload = *context_.call.payload.json();
        if (!payload.is_object() || !payload.contains(key) || payload.at(key).is_null()) {
            return std::nullopt;
        }
        auto value = json::decode<T>(payload.at(key));
        if (!value) {
            error_ = json::Value(commands::invalid_args_text(context_.call.name, key, value.error().message));
            return std::nullopt;
        }
        return std::move(*value);
    }

    // An optional array of exactly six numbers.
    std::optional<std::array<double, kMatrixLength>> matrix(std::string_view key) {
        const std::optional<std::vector<double>> numbers = optional<std::vector<double>>(key);
        if (!numbers) {
            return std::nullopt;
        }
        if (numbers->size() != kMatrixLength) {
            error_ = json::Value(commands::invalid_args_text(
                context_.call.name, key,
                fmt::format("invalid length {}, expected an array of length {}", numbers->size(), kMatrixLength)));
            return std::nullopt;
        }
        std::array<double, kMatrixLength> out{};
        std::copy(numbers->begin(), numbers->end(), out.begin());
        return out;
    }

    [[nodiscard]] const std::optional<json::Value>& error() const { return error_; }

private:
    const CommandContext& context_;
    std::optional<json::Value> error_;
};

std::uint64_t compact_length(const json::Value& value) { return json::to_string(value).size(); }

// The largest profile a load takes, as compact JSON text.
constexpr std::uint64_t kMaxLoadPayloadBytes = 4ULL * 1024 * 1024;

// Runs `body` with the bridge and the reader once the bridge state is found; `body` answers a
// delivery, or a failure already read.
template <class Body>
CommandOutcome with_bridge(const CommandContext& context, Body&& body) {
    auto state = state_arg<EngineBridgeState>(context, kBridgeStateKey);
    if (!state) {
        return std::unexpected(state.error());
    }
    ArgReader args(context);
    return std::forward<Body>(body)(**state, args);
}

// The native path's event, once the arguments were read.
template <class Build>
CommandOutcome submit_event(const CommandContext& context, Build&& build) {
    return with_bridge(context, [&](EngineBridgeState& engine, ArgReader& args) -> CommandOutcome {
        std::optional<engine_bridge::EngineInputEvent> event = std::forward<Build>(build)(args);
        if (args.error()) {
            return std::unexpected(*args.error());
        }
        if (!event) {
            return json::Value(nullptr);
        }
        return done_or_error(engine.submit(std::move(*event), 0));
    });
}

// The web-view path's message, once the arguments were read; a text is a refusal of its own.
using MessageOrRefusal = std::expected<webview::WebViewEngineMessage, std::string>;
template <class Build>
CommandOutcome send_message(const CommandContext& context, Build&& build) {
    return with_bridge(context, [&](EngineBridgeState& engine, ArgReader& args) -> CommandOutcome {
        MessageOrRefusal message = std::forward<Build>(build)(args);
        if (args.error()) {
            return std::unexpected(*args.error());
        }
        if (!message) {
            return std::unexpected(json::Value(message.error()));
        }
        return done_or_error(engine.send_webview(std::move(*message)));
    });
}

std::expected<std::uint8_t, std::string> orientation_byte(const std::string& text) {
    if (auto orientation = engine_bridge::orientation_from_text(text)) {
        return engine_bridge::orientation_byte(orientation);
    }
    return std::unexpected("engine_bad_orientation: " + text);
}

// Native engines take the event, any other state the message.
Delivery deliver_either(EngineBridgeState& engine, engine_bridge::EngineInputEvent event, std::uint64_t cost,
                        webview::WebViewEngineMessage message) {
    if (engine.running() == Running::native) {
        return engine.submit(std::move(event), cost);
    }
    return engine.send_webview(std::move(message));
}

}  // namespace

CommandOutcome runtime_engine_start_command(const CommandContext& context) {
    return with_bridge(context, [](EngineBridgeState& engine, ArgReader& args) -> CommandOutcome {
        const std::optional<std::string> path = args.optional<std::string>("inputPath");
        if (args.error()) {
            return std::unexpected(*args.error());
        }
        return done_or_error(engine.start(path ? std::optional<std::string_view>(*path) : std::nullopt));
    });
}

CommandOutcome runtime_engine_stop_command(const CommandContext& context) {
    return with_bridge(context, [](EngineBridgeState& engine, ArgReader&) -> CommandOutcome {
        engine.stop();
        return json::Value(nullptr);
    });
}

CommandOutcome runtime_engine_load_command(const CommandContext& context) {
    return with_bridge(context, [](EngineBridgeState& engine, ArgReader& args) -> CommandOutcome {
        json::Value payload = args.required<json::Value>("payload");
        if (args.error()) {
            return std::unexpected(*args.error());
        }
        // Refused before it is read: a profile this large is no profile, and reading it would
        // hold the window's main thread for seconds.
        const std::uint64_t cost = compact_length(payload);
        if (cost > kMaxLoadPayloadBytes) {
            return std::unexpected(json::Value(fmt::format(
                "engine_bad_payload: payload of {} bytes is over the {}-byte limit", cost, kMaxLoadPayloadBytes)));
        }
        auto parsed = runtime_engine::profile::EngineLoadPayload::from_value(payload);
        if (!parsed) {
            return std::unexpected(json::Value("engine_bad_payload: " + parsed.error().message));
        }
        auto shared = std::make_shared<runtime_engine::profile::EngineLoadPayload>(std::move(*parsed));
        events::Load event{shared, std::make_shared<json::Value>(payload)};
        return done_or_error(
            deliver_either(engine, std::move(event), cost, webview::LoadMessage{shared, std::move(payload)}));
    });
}

CommandOutcome runtime_engine_key_command(const CommandContext& context) {
    return send_message(context, [](ArgReader& args) -> MessageOrRefusal {
        auto name = args.required<std::string>("keyName");
        auto source = args.required<std::string>("source");
        const bool down = args.required<bool>("down");
        if (args.error()) {
            return MessageOrRefusal{};
        }
        if (source != "keyboard" && source != "mouse") {
            VOKTA_LOG_WARN(runtime_engine::native_loop::log_target, "bad engine input source", {"source", source});
            return std::unexpected("engine_bad_source: " + source);
        }
        return webview::KeyMessage{source == "mouse" ? webview::source_mouse : webview::source_keyboard, down,
                                   std::move(name)};
    });
}

CommandOutcome runtime_engine_wheel_command(const CommandContext& context) {
    return send_message(context, [](ArgReader& args) -> MessageOrRefusal {
        return webview::WheelMessage{args.required<double>("deltaY")};
    });
}

CommandOutcome runtime_engine_cursor_pos_command(const CommandContext& context) {
    return send_message(context, [](ArgReader& args) -> MessageOrRefusal {
        const double x = args.required<double>("x");
        return webview::CursorPosMessage{x, args.required<double>("y")};
    });
}

CommandOutcome runtime_engine_cursor_tap_command(const CommandContext& context) {
    return send_message(context, [](ArgReader& args) -> MessageOrRefusal {
        const auto kind = args.required<std::string>("kind");
        const double x = args.required<double>("x");
        const double y = args.required<double>("y");
        if (args.error()) {
            return MessageOrRefusal{};
        }
        webview::TapKind tap = webview::TapKind::down;
        if (kind == "move") {
            tap = webview::TapKind::move;
        } else if (kind == "up") {
            tap = webview::TapKind::up;
        } else if (kind != "down") {
            return std::unexpected("engine_bad_tap_kind: " + kind);
        }
        return webview::CursorTapMessage{tap, x, y};
    });
}

CommandOutcome runtime_engine_release_command(const CommandContext& context) {
    return send_message(context, [](ArgReader& args) -> MessageOrRefusal {
        const auto scope = args.required<std::string>("scope");
        if (args.error()) {
            return MessageOrRefusal{};
        }
        if (scope == "all") {
            return webview::ReleaseAllMessage{};
        }
        if (scope == "keyboard" || scope == "mouse") {
            return webview::ReleaseSourceMessage{scope == "mouse" ? webview::source_mouse : webview::source_keyboard};
        }
        if (scope == "contacts_repress") {
            return webview::ReleaseRepressMessage{};
        }
        return std::unexpected("engine_bad_release_scope: " + scope);
    });
}

CommandOutcome runtime_engine_set_orientation_command(const CommandContext& context) {
    return send_message(context, [](ArgReader& args) -> MessageOrRefusal {
        const auto text = args.required<std::string>("orientation");
        if (args.error()) {
            return MessageOrRefusal{};
        }
        const auto byte = orientation_byte(text);
        if (!byte) {
            return std::unexpected(byte.error());
        }
        return webview::SetOrientationMessage{*byte};
    });
}

CommandOutcome runtime_engine_set_transform_command(const CommandContext& context) {
    return send_message(context, [](ArgReader& args) -> MessageOrRefusal {
        return webview::SetTransformMessage{args.matrix("matrix")};
    });
}

CommandOutcome runtime_engine_set_pointer_command(const CommandContext& context) {
    return send_message(context, [](ArgReader& args) -> MessageOrRefusal {
        const std::optional<double> x = args.optional<double>("x");
        const std::optional<double> y = args.optional<double>("y");
        const bool mirror = args.required<bool>("mirror");
        std::optional<webview::PointerPosition> position;
        if (x && y) {
            position = webview::PointerPosition{*x, *y};
        }
        return webview::SetPointerMessage{mirror, position};
    });
}

CommandOutcome runtime_engine_set_trails_command(const CommandContext& context) {
    return with_bridge(context, [](EngineBridgeState& engine, ArgReader& args) -> CommandOutcome {
        const bool enabled = args.required<bool>("enabled");
        if (args.error()) {
            return std::unexpected(*args.error());
        }
        return done_or_error(deliver_either(engine, events::SetTrails{enabled}, 0, webview::SetTrailsMessage{enabled}));
    });
}

CommandOutcome runtime_engine_trace_event_command(const CommandContext& context) {
    return with_bridge(context, [](EngineBridgeState& engine, ArgReader& args) -> CommandOutcome {
        auto kind = args.required<std::string>("kind");
        json::Value fields = args.required<json::Value>("fields");
        if (args.error()) {
            return std::unexpected(*args.error());
        }
        VOKTA_LOG_INFO(kDiagTarget, "runtime diagnostic", {"event_kind", kind}, {"fields", json::to_string(fields)});
        if (!engine.io_log_on()) {
            return json::Value(nullptr);
        }
        Delivery delivered = engine.submit_trace(std::move(kind), std::move(fields));
        if (!delivered && delivered.error() == "engine_not_running") {
            return json::Value(nullptr);
        }
        return done_or_error(delivered);
    });
}

CommandOutcome runtime_engine_set_io_log_command(const CommandContext& context) {
    return with_bridge(context, [](EngineBridgeState& engine, ArgReader& args) -> CommandOutcome {
        const bool enabled = args.required<bool>("enabled");
        if (args.error()) {
            return std::unexpected(*args.error());
        }
        engine.set_io_log(enabled);
        (void)engine.submit(events::IoLogChanged{}, 0);
        return json::Value(nullptr);
    });
}

CommandOutcome runtime_engine_set_display_command(const CommandContext& context) {
    std::optional<std::string> refusal;
    auto outcome = submit_event(context, [&refusal](ArgReader& args) -> std::optional<engine_bridge::EngineInputEvent> {
        auto matrix = args.matrix("matrix");
        const auto forced = args.optional<std::string>("forcedOrientation");
        if (args.error()) {
            return std::nullopt;
        }
        std::uint8_t orientation = engine_bridge::no_orientation;
        if (forced) {
            auto byte = orientation_byte(*forced);
            if (!byte) {
                refusal = byte.error();
                return std::nullopt;
            }
            orientation = *byte;
        }
        return events::SetDisplay{orientation, matrix};
    });
    if (refusal) {
        return std::unexpected(json::Value(*refusal));
    }
    return outcome;
}

CommandOutcome runtime_engine_apply_rotation_command(const CommandContext& context) {
    return submit_event(context, [](ArgReader& args) -> std::optional<engine_bridge::EngineInputEvent> {
        const auto rotation = args.required<std::int32_t>("surfaceRotation");
        const double width = args.required<double>("width");
        return events::ApplyRotation{rotation, width, args.required<double>("height")};
    });
}

CommandOutcome runtime_engine_set_display_output_command(const CommandContext& context) {
    return submit_event(context, [](ArgReader& args) -> std::optional<engine_bridge::EngineInputEvent> {
        return events::SetDisplayOutput{args.required<bool>("allowed")};
    });
}

CommandOutcome runtime_engine_set_frame_command(const CommandContext& context) {
    return submit_event(context, [](ArgReader& args) -> std::optional<engine_bridge::EngineInputEvent> {
        auto rect = args.optional<engine_bridge::FrameRectArg>("rect");
        const double dpr = args.required<double>("dpr");
        const double width = args.required<double>("width");
        return events::SetFrame{dpr, width, args.required<double>("height"), rect};
    });
}

CommandOutcome runtime_engine_release_topology_command(const CommandContext& context) {
    return submit_event(context, [](ArgReader& args) -> std::optional<engine_bridge::EngineInputEvent> {
        return events::ReleaseTopology{args.required<std::string>("reason")};
    });
}

CommandOutcome runtime_engine_finger_drops_command(const CommandContext&) {
    return json::Value(runtime_engine::fingers::finger_drops());
}

CommandOutcome runtime_engine_ui_state_command(const CommandContext&) {
    return runtime_engine::router::ui_echo::latest_json();
}

constexpr auto kEngineEntries = commands::sorted_entries({
    {"runtime_engine_apply_rotation", commands::CommandKind::Synchronous, &runtime_engine_apply_rotation_command},
    {"runtime_engine_cursor_pos", commands::CommandKind::Synchronous, &runtime_engine_cursor_pos_command},
    {"runtime_engine_cursor_tap", commands::CommandKind::Synchronous, &runtime_engine_cursor_tap_command},
    {"runtime_engine_finger_drops", commands::CommandKind::Synchronous, &runtime_engine_finger_drops_command},
    {"runtime_engine_key", commands::CommandKind::Synchronous, &runtime_engine_key_command},
    {"runtime_engine_load", commands::CommandKind::Synchronous, &runtime_engine_load_command,
     commands::FailureShown::ToUser},
    {"runtime_engine_release", commands::CommandKind::Synchronous, &runtime_engine_release_command},
    {"runtime_engine_release_topology", commands::CommandKind::Synchronous, &runtime_engine_release_topology_command},
    {"runtime_engine_set_display", commands::CommandKind::Synchronous, &runtime_engine_set_display_command},
    {"runtime_engine_set_display_output", commands::CommandKind::Synchronous,
     &runtime_engine_set_display_output_command},
    {"runtime_engine_set_frame", commands::CommandKind::Synchronous, &runtime_engine_set_frame_command},
    {"runtime_engine_set_io_log", commands::CommandKind::Synchronous, &runtime_engine_set_io_log_command},
    {"runtime_engine_set_orientation", commands::CommandKind::Synchronous, &runtime_engine_set_orientation_command},
    {"runtime_engine_set_pointer", commands::CommandKind::Synchronous, &runtime_engine_set_pointer_command},
    {"runtime_engine_set_trails", commands::CommandKind::Synchronous, &runtime_engine_set_trails_command},
    {"runtime_engine_set_transform", commands::CommandKind::Synchronous, &runtime_engine_set_transform_command},
    {"runtime_engine_start", commands::CommandKind::Synchronous, &runtime_engine_start_command},
    {"runtime_engine_stop", commands::CommandKind::Synchronous, &runtime_engine_stop_command},
    {"runtime_engine_trace_event", commands::CommandKind::Synchronous, &runtime_engine_trace_event_command},
    {"runtime_engine_ui_state", commands::CommandKind::Synchronous, &runtime_engine_ui_state_command},
    {"runtime_engine_wheel", commands::CommandKind::Synchronous, &runtime_engine_wheel_command},
});

commands::CommandEntries engine_command_entries() { return {commands::Wing::RuntimeEngine, kEngineEntries}; }

}  // namespace vokta::runtime_engine::native_loop
