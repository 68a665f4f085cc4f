#pragma once
// The shared step of every command that reaches the cloud service: one blocking job on the
// runtime's blocking pool, a job that fails turned into "internal_error", and the windows told
// when the service reports that another desktop has taken this one's sign-in over.
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/api/error.hpp"
#include "desktop/base/commands/async_runtime.hpp"
#include "desktop/base/commands/blocking_work.hpp"
#include "platform/window_shell/shell.hpp"

namespace vokta::session {

inline constexpr std::string_view kSessionEvent = "vokta://session";
inline constexpr std::string_view kSessionReplacedPayload = R"({"type":"desktopSessionReplaced"})";
inline constexpr std::string_view kSessionReplacedCode = "desktop_session_replaced";

// "internal_error" with the runtime's description of the failed job, nothing else.
core::api::ApiError failed_job_error(std::string description);

// Emits the session event to every window when `error` says the session was replaced; a failed
// emission changes nothing.
void notice_replaced_session(platform::window_shell::AppHandle& app, const core::api::ApiError& error);

// Runs `job` (returning an ApiResult) on the blocking pool of the application's runtime and waits
// for it. Call it from a command's task, never from the shell's main thread.
template <class Job>
std::invoke_result_t<Job&> run_cloud_call(platform::window_shell::AppHandle& app, Job job) {
    using Result = std::invoke_result_t<Job&>;
    const auto runtime = app.state().get<commands::AsyncRuntime>();
    if (!runtime) {
        return Result(std::unexpect, failed_job_error("no blocking pool: the runtime is not managed"));
    }
    auto finished = commands::run_blocking(*runtime, std::move(job));
    if (!finished) {
        return Result(std::unexpect, failed_job_error(std::move(finished.error())));
    }
    Result result = std::move(*finished);
    if (!result) {
        notice_replaced_session(app, result.error());
    }
    return result;
}

}  // namespace vokta::session
