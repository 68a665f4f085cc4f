#include "desktop/usb/hid_transport/move_slack.hpp"

#include "common/log/log.hpp"
#include "common/text.hpp"
#include "common/utf8.hpp"
#include "desktop/usb/hid_transport/hid_transport.hpp"
#include "platform/environment.hpp"

namespace vokta::hid_transport {

bool move_slack_from(const std::optional<std::string>& raw) {
    if (!raw || !common::is_valid_utf8(*raw)) return false;
    const std::string_view value = common::trim(*raw);
    return value == "1" || value == "on" || value == "true";
}

bool move_slack_enabled() {
    static const bool enabled = [] {
        const bool on = move_slack_from(platform::env()->get(move_slack_env_var));
        if (on) VOKTA_LOG_INFO(log_target, "R21 experiment: Android Serial touch MOVE slack I/4 enabled");
        return on;
    }();
    return enabled;
}

}  // namespace vokta::hid_transport
