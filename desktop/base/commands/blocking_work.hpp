#pragma once
// How an asynchronous command runs work that blocks (serial ports, USB, files): on the runtime's
// blocking pool, so the task workers stay free, and the command's task waits for the result.
#include <expected>
#include <future>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "common/exception_text.hpp"
#include "desktop/base/commands/async_runtime.hpp"
#include "desktop/base/commands/command_args.hpp"

namespace vokta::commands {

// The work's result, or why the blocking task failed: the text of the exception it ended with,
// or that the stopped pool dropped it without running it.
template <class Work>
std::expected<std::invoke_result_t<Work&>, std::string> run_blocking(AsyncRuntime& runtime, Work work) {
    using Outcome = std::expected<std::invoke_result_t<Work&>, std::string>;
    auto done = std::make_shared<std::promise<Outcome>>();
    auto result = done->get_future();
    // The task holds the only handle on the promise: a task dropped unrun breaks it. A failure is
    // turned into its text on the worker, so no exception object is shared between threads.
    runtime.spawn_blocking([done = std::move(done), work = std::move(work)]() mutable {
        try {
            done->set_value(work());
        } catch (...) {
            done->set_value(std::unexpected(common::current_exception_text()));
        }
    });
    try {
        return result.get();
    } catch (const std::future_error&) {
        // The runtime stopped and dropped the task unrun.
        return std::unexpected(std::string("blocking task dropped before it ran"));
    }
}

// The same on the command's own runtime; a command whose runtime is not managed fails.
template <class Work>
std::expected<std::invoke_result_t<Work&>, std::string> run_blocking(const CommandContext& context, Work work) {
    const auto runtime = context.app.state().get<AsyncRuntime>();
    if (!runtime) {
        return std::unexpected(state_not_managed_text(context.call.name, "runtime"));
    }
    return run_blocking(*runtime, std::move(work));
}

}  // namespace vokta::commands
