#pragma once
// How every command reads its arguments: JSON arguments by their camelCase key, managed states by
// type, and the failure texts the web app sees when either is missing or malformed.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "common/json/decode.hpp"
#include "platform/window_shell/shell.hpp"

namespace vokta::commands {

namespace shell = platform::window_shell;

// A command's success value or its error value, both JSON.
using CommandOutcome = std::expected<json::Value, json::Value>;

// The answer of a command that only acts: null once done, else its error text.
CommandOutcome done_or_error(const std::expected<void, std::string>& done);

struct CommandContext {
    shell::AppHandle& app;
    const shell::CommandCall& call;
};

std::string missing_key_text(std::string_view command, std::string_view key);
std::string bytes_payload_text(std::string_view command, std::string_view key);
std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view decoder_message);
std::string state_not_managed_text(std::string_view command, std::string_view key);

// The raw member for `key`, or the failure text for a bytes payload, a payload that is no object
// or an absent key.
std::expected<const json::Value*, json::Value> argument_value(const CommandContext& context, std::string_view key);

template <class T>
std::expected<T, json::Value> json_arg(const CommandContext& context, std::string_view key) {
    auto value = argument_value(context, key);
    if (!value) {
        return std::unexpected(std::move(value.error()));
    }
    auto decoded = json::decode<T>(**value);
    if (!decoded) {
        return std::unexpected(json::Value(invalid_args_text(context.call.name, key, decoded.error().message)));
    }
    return std::move(*decoded);
}

template <class T>
std::expected<std::shared_ptr<T>, json::Value> state_arg(const CommandContext& context, std::string_view key) {
    auto state = context.app.state().get<T>();
    if (!state) {
        return std::unexpected(json::Value(state_not_managed_text(context.call.name, key)));
    }
    return state;
}

}  // namespace vokta::commands
