#pragma once
// The shell's own operations ("plugin:window|show", "plugin:event|listen", ...), routed to the
// backend after the access check has let them through. Runs on the shell's main thread.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/json/value.hpp"
#include "platform/error.hpp"
#include "platform/window_shell/event_hub.hpp"
#include "platform/window_shell/shell_config.hpp"

namespace vokta::platform::window_shell {

enum class WindowAction {
    Show,
    Close,
    Minimize,
    Unminimize,
    Maximize,
    Unmaximize,
    ToggleMaximize,
    StartDragging,
};

enum class WindowQuery { IsVisible, IsMaximized, IsMinimized, IsDecorated, Title, InnerSize, ScaleFactor };

// What a backend offers the operations; every call happens on the main thread.
class BuiltinTarget {
public:
    virtual ~BuiltinTarget() = default;
    virtual const ShellConfig& shell_config() const = 0;
    virtual EventHub& event_hub() = 0;
    virtual Result<void> window_action(std::string_view label, WindowAction action) = 0;
    virtual Result<json::Value> window_query(std::string_view label, WindowQuery query) = 0;
    virtual Result<void> set_window_title(std::string_view label, std::string_view title) = 0;
    virtual Result<void> set_zoom(std::string_view label, double factor) = 0;
    virtual Result<void> deliver_event(std::string_view event, std::optional<std::string_view> to_label,
                                       std::string payload_json) = 0;
    // Hands a URI (http, mailto, file://...) to the system's default handler.
    virtual Result<void> open_with_default_handler(std::string_view uri) = 0;
};

using OperationResult = std::expected<json::Value, json::Value>;

OperationResult run_builtin(BuiltinTarget& target, std::string_view key, const json::Value& args,
                            std::string_view caller_label);

}  // namespace vokta::platform::window_shell
