#include "desktop/account/session/cloud_command.hpp"

namespace vokta::session {

std::expected<std::shared_ptr<core::api::ApiClient>, json::Value> cloud_client(
    const commands::CommandContext& context) {
    return commands::state_arg<core::api::ApiClient>(context, kStateKey);
}

}  // namespace vokta::session
