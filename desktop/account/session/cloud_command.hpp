#pragma once
// The shape of a cloud command: its argument record from "args", the shared cloud client from
// the managed state, one cloud call through run_cloud_call, and its result or ApiError as the
// answer.
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "common/json/decode.hpp"
#include "common/json/record.hpp"
#include "core/api/client.hpp"
#include "core/api/error.hpp"
#include "desktop/account/session/cloud_call.hpp"
#include "desktop/base/commands/command_args.hpp"

namespace vokta::session {

// The argument record of the commands that need nothing but the web app's language.
struct LanguageArgs {
    std::string language;
};

inline constexpr std::string_view kArgsKey = "args";
inline constexpr std::string_view kStateKey = "state";

// The answer of a finished cloud call: the result as JSON (null for a call without one), or the
// error in the web app's form.
template <class T>
commands::CommandOutcome cloud_answer(const core::api::ApiResult<T>& result) {
    if (!result) {
        return std::unexpected(core::api::to_json(result.error()));
    }
    if constexpr (std::is_void_v<T>) {
        return json::Value(nullptr);
    } else {
        return json::encode(*result);
    }
}

// The managed cloud client, or the shell's text for a state that is not managed.
std::expected<std::shared_ptr<core::api::ApiClient>, json::Value> cloud_client(const commands::CommandContext& context);

// Runs `call(client, args)` as the command's one blocking job; the job owns its own handle on
// the client and the decoded arguments.
template <class Args, class Call>
commands::CommandOutcome run_cloud_command(const commands::CommandContext& context,
                                           std::shared_ptr<core::api::ApiClient> client, Args args, Call call) {
    auto result = run_cloud_call(context.app, [client = std::move(client), args = std::move(args),
                                               call = std::move(call)]() mutable { return call(*client, args); });
    return cloud_answer(result);
}

// The state first, then the arguments as `decode(context)` reads them (an expected of the record
// or of the shell's refusal); a refusal ends the call before any job runs.
template <class Decode, class Call>
commands::CommandOutcome cloud_command_with(const commands::CommandContext& context, Decode decode, Call call) {
    auto client = cloud_client(context);
    if (!client) {
        return std::unexpected(std::move(client.error()));
    }
    auto args = decode(context);
    if (!args) {
        return std::unexpected(std::move(args.error()));
    }
    return run_cloud_command(context, std::move(*client), std::move(*args), std::move(call));
}

// The same with the record decoded from "args" by its JSON form.
template <class Args, class Call>
commands::CommandOutcome cloud_command(const commands::CommandContext& context, Call call) {
    return cloud_command_with(
        context, [](const commands::CommandContext& c) { return commands::json_arg<Args>(c, kArgsKey); },
        std::move(call));
}

// A command body of that shape, for an entry table: `Call` is a lambda without captures taking
// the client and the record.
template <class Args, auto Call>
commands::CommandOutcome cloud_body(const commands::CommandContext& context) {
    return cloud_command<Args>(context, Call);
}

}  // namespace vokta::session

template <>
struct vokta::json::Record<vokta::session::LanguageArgs> {
    using T = vokta::session::LanguageArgs;
    static constexpr std::string_view name = "LanguageArgs";
    static constexpr auto fields = std::tuple{vokta::json::field("language", &T::language)};
};
