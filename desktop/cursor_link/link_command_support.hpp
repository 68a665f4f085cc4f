#pragma once
// What the cursor link's command files share: the link's managed state under the argument name its
// commands report, and the hand-off of a command's blocking work to a worker.
#include <memory>
#include <string_view>
#include <utility>

#include "desktop/base/commands/blocking_work.hpp"
#include "desktop/base/commands/command_args.hpp"
#include "desktop/cursor_link/cursor_link.hpp"

namespace vokta::cursor_link {

// Every command of the link names its managed state "state" when it is missing.
inline std::expected<std::shared_ptr<CursorLink>, json::Value> link_arg(const commands::CommandContext& context) {
    return commands::state_arg<CursorLink>(context, "state");
}

// Runs the work on a worker, so the other commands are not held up while the phone is awaited.
template <class Work>
commands::CommandOutcome blocking(const commands::CommandContext& context, Work work) {
    auto done = commands::run_blocking(context, std::move(work));
    if (!done) return std::unexpected(json::Value(done.error()));
    return std::move(*done);
}

}  // namespace vokta::cursor_link
