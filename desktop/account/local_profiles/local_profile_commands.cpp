#include "desktop/account/local_profiles/local_profile_commands.hpp"

#include <utility>

#include "common/json/decode.hpp"
#include "desktop/account/local_profiles/local_profiles.hpp"
#include "desktop/base/commands/app_data_dir.hpp"
#include "desktop/base/commands/blocking_work.hpp"

namespace vokta::local_profiles {

struct ReadArgs {
    std::string file;
};

struct WriteArgs {
    std::string file;
    std::string text;
};

}  // namespace vokta::local_profiles

template <>
struct vokta::json::Record<vokta::local_profiles::ReadArgs> {
    using T = vokta::local_profiles::ReadArgs;
    static constexpr std::string_view name = "LocalProfileReadArgs";
    static constexpr auto fields = std::tuple{vokta::json::field("file", &T::file)};
};

template <>
struct vokta::json::Record<vokta::local_profiles::WriteArgs> {
    using T = vokta::local_profiles::WriteArgs;
    static constexpr std::string_view name = "LocalProfileWriteArgs";
    static constexpr auto fields = std::tuple{vokta::json::field("file", &T::file),
                                              vokta::json::field("text", &T::text)};
};

namespace vokta::local_profiles {

namespace {

using commands::CommandContext;
using commands::CommandOutcome;

constexpr std::string_view kArgsKey = "args";

std::expected<std::filesystem::path, json::Value> folder(const CommandContext& context) {
    auto root = commands::app_data_dir(context.app);
    if (!root) return std::unexpected(json::Value("app_data_unavailable: " + root.error()));
    return folder_of(*root);
}

CommandOutcome read_command(const CommandContext& context) {
    auto args = commands::json_arg<ReadArgs>(context, kArgsKey);
    if (!args) return std::unexpected(std::move(args.error()));
    auto where = folder(context);
    if (!where) return std::unexpected(std::move(where.error()));
    auto outcome = commands::run_blocking(context,
                                          [where = *where, file = args->file] { return read_profile(where, file); });
    if (!outcome) return std::unexpected(json::Value(std::move(outcome.error())));
    if (!*outcome) return std::unexpected(json::Value(std::move(outcome->error())));
    json::Value answer = json::Value::object();
    answer["text"] = json::Value(std::move(**outcome));
    return answer;
}

CommandOutcome write_command(const CommandContext& context) {
    auto args = commands::json_arg<WriteArgs>(context, kArgsKey);
    if (!args) return std::unexpected(std::move(args.error()));
    auto where = folder(context);
    if (!where) return std::unexpected(std::move(where.error()));
    auto outcome = commands::run_blocking(context, [where = *where, args = std::move(*args)] {
        return write_profile(where, args.file, args.text);
    });
    if (!outcome) return std::unexpected(json::Value(std::move(outcome.error())));
    return commands::done_or_error(*outcome);
}

constexpr auto kEntries = commands::sorted_entries({
    {"local_profile_read", commands::CommandKind::Asynchronous, &read_command},
    {"local_profile_write", commands::CommandKind::Asynchronous, &write_command},
});

}  // namespace

commands::CommandEntries local_profile_command_entries() { return {commands::Wing::Account, kEntries}; }

}  // namespace vokta::local_profiles
