#include "desktop/base/commands/command_args.hpp"

#include <nlohmann/json.hpp>

namespace vokta::commands {

CommandOutcome done_or_error(const std::expected<void, std::string>& done) {
    if (!done) {
        return std::unexpected(json::Value(done.error()));
    }
    return json::Value(nullptr);
}

std::string missing_key_text(std::string_view command, std::string_view key) {
    return fmt::format("command {} missing required key {}", command, key);
}

std::string bytes_payload_text(std::string_view command, std::string_view key) {
    return fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", command, key);
}

std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view decoder_message) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, decoder_message);
}

std::string state_not_managed_text(std::string_view command, std::string_view key) {
    return fmt::format(
        "state not managed for field `{}` on command `{}`. You must call `.manage()` before using "
        "this command",
        key, command);
}

std::expected<const json::Value*, json::Value> argument_value(const CommandContext& context, std::string_view key) {
    const auto& call = context.call;
    if (call.payload.bytes() != nullptr) {
        return std::unexpected(json::Value(bytes_payload_text(call.name, key)));
    }
    const auto& payload = *call.payload.json();
    if (payload.is_object()) {
        const auto found = payload.find(key);
        if (found != payload.end()) {
            return &*found;
        }
    }
    return std::unexpected(json::Value(missing_key_text(call.name, key)));
}

}  // namespace vokta::commands
