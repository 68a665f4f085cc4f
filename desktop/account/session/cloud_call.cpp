#include "desktop/account/session/cloud_call.hpp"

namespace vokta::session {

core::api::ApiError failed_job_error(std::string description) {
    return core::api::ApiError{.code = "internal_error", .message = "blocking job failed: " + description};
}

void notice_replaced_session(platform::window_shell::AppHandle& app, const core::api::ApiError& error) {
    if (error.code == kSessionReplacedCode) {
        (void)app.emit(kSessionEvent, std::string(kSessionReplacedPayload));
    }
}

}  // namespace vokta::session
