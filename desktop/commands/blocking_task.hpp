#pragma once
// Blocking work of an asynchronous command (serial I/O with waits, files, USB) handed to the
// runtime's blocking pool and awaited there, so it never holds one of the few task workers.
#include <exception>
#include <expected>
#include <future>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "desktop/commands/async_runtime.hpp"

namespace vokta::commands {

// The work's value, or the text of how the blocking task failed: the exception it ended with,
// or the broken promise of work the stopped pool dropped without running it.
template <class Work>
std::expected<std::invoke_result_t<Work&>, std::string> run_blocking(AsyncRuntime& runtime, Work work) {
    using T = std::invoke_result_t<Work&>;
    auto promise = std::make_shared<std::promise<T>>();
    auto result = promise->get_future();
    // The work holds the only promise, so work dropped unrun breaks it.
    runtime.spawn_blocking([promise = std::move(promise), work = std::move(work)]() mutable {
        try {
            promise->set_value(work());
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    try {
        return result.get();
    } catch (const std::exception& failure) {
        return std::unexpected(std::string(failure.what()));
    } catch (...) {
        return std::unexpected(std::string("unknown failure"));
    }
}

}  // namespace vokta::commands
