#include "platform/window_shell/builtin_operations.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/window_shell/file_uri.hpp"

namespace vokta::platform::window_shell {
namespace {

OperationResult fail(std::string text) { return std::unexpected(json::Value(std::move(text))); }

template <class T>
OperationResult from(Result<T> result) {
    if (!result) {
        return fail(result.error().text);
    }
    if constexpr (std::is_void_v<T>) {
        return json::Value(nullptr);
    } else {
        return json::Value(std::move(*result));
    }
}

std::optional<std::string> string_arg(const json::Value& args, const char* key) {
    if (!args.is_object()) {
        return std::nullopt;
    }
    const auto found = args.find(key);
    if (found == args.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

std::string missing(std::string_view key, std::string_view name) {
    return fmt::format("{} needs the string argument `{}`", key, name);
}

// The target window: the "label" argument, else the calling window.
std::string window_label(const json::Value& args, std::string_view caller) {
    return string_arg(args, "label").value_or(std::string(caller));
}

constexpr std::array<std::pair<std::string_view, WindowAction>, 9> kActions{{
    {"show", WindowAction::Show},
    {"close", WindowAction::Close},
    {"minimize", WindowAction::Minimize},
    {"unminimize", WindowAction::Unminimize},
    {"maximize", WindowAction::Maximize},
    {"unmaximize", WindowAction::Unmaximize},
    {"toggle_maximize", WindowAction::ToggleMaximize},
    {"internal_toggle_maximize", WindowAction::ToggleMaximize},
    {"start_dragging", WindowAction::StartDragging},
}};

constexpr std::array<std::pair<std::string_view, WindowQuery>, 7> kQueries{{
    {"is_visible", WindowQuery::IsVisible},
    {"is_maximized", WindowQuery::IsMaximized},
    {"is_minimized", WindowQuery::IsMinimized},
    {"is_decorated", WindowQuery::IsDecorated},
    {"title", WindowQuery::Title},
    {"inner_size", WindowQuery::InnerSize},
    {"scale_factor", WindowQuery::ScaleFactor},
}};

OperationResult window_operation(BuiltinTarget& target, std::string_view key, std::string_view op,
                                 const json::Value& args, std::string_view caller) {
    const std::string label = window_label(args, caller);
    for (const auto& [name, action] : kActions) {
        if (name == op) {
            return from(target.window_action(label, action));
        }
    }
    for (const auto& [name, query] : kQueries) {
        if (name == op) {
            return from(target.window_query(label, query));
        }
    }
    if (op == "set_title") {
        const auto title = string_arg(args, "value");
        if (!title) {
            return fail(missing(key, "value"));
        }
        return from(target.set_window_title(label, *title));
    }
    return fail(fmt::format("{} is not available on this platform", key));
}

OperationResult event_operation(BuiltinTarget& target, std::string_view key, std::string_view op,
                                const json::Value& args, std::string_view caller) {
    const auto event = string_arg(args, "event");
    if (!event) {
        return fail(missing(key, "event"));
    }
    const json::Value target_arg = args.is_object() ? args.value("target", json::Value()) : json::Value();
    const std::string target_label = target_arg.is_object() && target_arg.value("kind", "") != "Any"
                                         ? target_arg.value("label", std::string())
                                         : std::string();
    if (op == "listen") {
        return json::Value(target.event_hub().listen(caller, *event, target_label));
    }
    if (op == "unlisten") {
        const auto id = args.find("eventId");
        if (id == args.end() || !id->is_number_unsigned()) {
            return fail(fmt::format("{} needs the integer argument `eventId`", key));
        }
        target.event_hub().unlisten(caller, id->get<std::uint64_t>());
        return json::Value(nullptr);
    }
    const std::string payload = json::to_string(args.value("payload", json::Value()));
    if (op == "emit") {
        return from(target.deliver_event(*event, std::nullopt, payload));
    }
    if (op == "emit_to") {
        if (target_label.empty()) {
            return from(target.deliver_event(*event, std::nullopt, payload));
        }
        return from(target.deliver_event(*event, target_label, payload));
    }
    return fail(fmt::format("{} is not available on this platform", key));
}

OperationResult opener_operation(BuiltinTarget& target, std::string_view key, std::string_view op,
                                 const json::Value& args) {
    const auto& scope = target.shell_config().opener;
    if (op == "open_url") {
        const auto url = string_arg(args, "url");
        if (!url) {
            return fail(missing(key, "url"));
        }
        if (auto allowed = scope.check_url(*url); !allowed) {
            return fail(allowed.error());
        }
        return from(target.open_with_default_handler(*url));
    }
    if (op == "open_path" || op == "reveal_item_in_dir") {
        std::optional<std::string> path = string_arg(args, "path");
        if (!path && args.is_object() && args.contains("paths") && args["paths"].is_array() &&
            args["paths"].size() == 1 && args["paths"][0].is_string()) {
            path = args["paths"][0].get<std::string>();
        }
        if (!path) {
            return fail(missing(key, op == "open_path" ? "path" : "paths"));
        }
        auto opened = scope.check_path(*path);
        if (!opened) {
            return fail(opened.error());
        }
        if (op == "reveal_item_in_dir") {
            // The folder that holds it; a root of the scope is shown itself, since the folder
            // above it lies outside.
            if (auto holder = scope.check_path(opened->parent_path())) {
                opened = std::move(holder);
            }
        }
        const auto uri = file_uri(*opened);
        if (!uri) {
            return fail(uri.error().text);
        }
        return from(target.open_with_default_handler(*uri));
    }
    return fail(fmt::format("{} is not available on this platform", key));
}

// The path service's base-directory numbers the pages use; only the application data folder is
// known here.
constexpr std::uint64_t kAppDataDirectory = 14;

OperationResult path_operation(BuiltinTarget& target, std::string_view key, std::string_view op,
                               const json::Value& args) {
    if (op == "resolve_directory") {
        const auto directory = args.is_object() ? args.find("directory") : args.end();
        if (directory == args.end() || !directory->is_number_unsigned()) {
            return fail(fmt::format("{} needs the integer argument `directory`", key));
        }
        const auto& folder = target.shell_config().app_data_directory;
        if (directory->get<std::uint64_t>() != kAppDataDirectory || !folder) {
            return fail(
                fmt::format("{} cannot name directory {} on this platform", key, directory->get<std::uint64_t>()));
        }
        std::filesystem::path path = *folder;
        if (const auto below = string_arg(args, "path"); below && !below->empty()) {
            path /= *below;
        }
        return json::Value(path.lexically_normal().string());
    }
    return fail(fmt::format("{} is not available on this platform", key));
}

}  // namespace

OperationResult run_builtin(BuiltinTarget& target, std::string_view key, const json::Value& args,
                            std::string_view caller_label) {
    constexpr std::string_view kPrefix = "plugin:";
    const auto bar = key.find('|');
    if (!key.starts_with(kPrefix) || bar == std::string_view::npos) {
        return fail(fmt::format("{} is not an operation of the shell", key));
    }
    const auto group = key.substr(kPrefix.size(), bar - kPrefix.size());
    const auto op = key.substr(bar + 1);
    if (group == "window") {
        return window_operation(target, key, op, args, caller_label);
    }
    if (group == "event") {
        return event_operation(target, key, op, args, caller_label);
    }
    if (group == "opener") {
        return opener_operation(target, key, op, args);
    }
    if (group == "path") {
        return path_operation(target, key, op, args);
    }
    if (group == "webview" && op == "set_webview_zoom") {
        const auto value = args.is_object() ? args.find("value") : args.end();
        if (value == args.end() || !value->is_number()) {
            return fail(fmt::format("{} needs the number argument `value`", key));
        }
        return from(target.set_zoom(window_label(args, caller_label), value->get<double>()));
    }
    if (group == "app") {
        const auto& config = target.shell_config();
        if (op == "name") return json::Value(config.product_name);
        if (op == "version") return json::Value(config.version);
        if (op == "identifier") return json::Value(config.identifier);
    }
    return fail(fmt::format("{} is not available on this platform", key));
}

}  // namespace vokta::platform::window_shell
