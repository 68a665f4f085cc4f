#include "driver-helper/pnputil.hpp"

#include "common/log/log.hpp"
#include "common/text.hpp"
#include "common/utf8.hpp"
#include "platform/device_nodes/system_tool.hpp"

namespace vokta::driver_helper {
namespace {

constexpr std::string_view kPnputilTarget = "vokta_driver_helper::pnputil";

}  // namespace

PnputilRunner system_pnputil() {
    return [](const std::vector<std::string>& args,
              std::chrono::milliseconds limit) -> std::expected<PnputilRun, std::string> {
        VOKTA_LOG_DEBUG(kPnputilTarget, "pnputil start", {"verb", args.empty() ? std::string() : args.front()});
        auto run = platform::run_system_tool("pnputil.exe", args, limit);
        if (!run) return std::unexpected(run.error().text);
        if (run->timed_out) VOKTA_LOG_WARN(kPnputilTarget, "pnputil ended at its limit", {"limit_ms", limit.count()});
        return PnputilRun{run->exit_code, common::decode_utf8_lossy(run->stdout_text),
                          common::decode_utf8_lossy(run->stderr_text), run->stdout_text, run->stderr_text};
    };
}

std::string exit_text(const std::optional<int>& exit_code) {
    return exit_code ? "Some(" + std::to_string(*exit_code) + ")" : "None";
}

std::string trimmed(const std::string& text) { return std::string(common::trim(text)); }

}  // namespace vokta::driver_helper
