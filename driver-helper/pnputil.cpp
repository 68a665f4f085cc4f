#include "driver-helper/pnputil.hpp"

#include "common/log/log.hpp"
#include "common/text.hpp"
#include "common/utf8.hpp"
#include "platform/child_process.hpp"
#include "platform/device_nodes/system_folder.hpp"

namespace vokta::driver_helper {
namespace {

constexpr std::string_view kPnputilTarget = "vokta_driver_helper::pnputil";

}  // namespace

PnputilRunner system_pnputil() {
    return [](const std::vector<std::string>& args,
              std::chrono::milliseconds limit) -> std::expected<PnputilRun, std::string> {
        const auto folder = platform::system_folder();
        if (!folder) return std::unexpected("the system folder is not available on this system");
        platform::ProcessSpec spec{.argv = {(*folder / "pnputil.exe").string()}};
        spec.argv.insert(spec.argv.end(), args.begin(), args.end());
        spec.timeout = limit;
        spec.in_caller_group = true;
        VOKTA_LOG_DEBUG(kPnputilTarget, "pnputil start", {"args", args.empty() ? std::string() : args.front()});
        auto outcome = platform::run_process(spec);
        if (!outcome) return std::unexpected(outcome.error().text);
        if (outcome->timed_out) VOKTA_LOG_WARN(kPnputilTarget, "pnputil ended at its limit", {"limit_ms", limit.count()});
        return PnputilRun{outcome->timed_out ? std::nullopt : outcome->exit_code,
                          common::decode_utf8_lossy(outcome->stdout_text),
                          common::decode_utf8_lossy(outcome->stderr_text)};
    };
}

std::string exit_text(const std::optional<int>& exit_code) {
    return exit_code ? "Some(" + std::to_string(*exit_code) + ")" : "None";
}

std::string trimmed(const std::string& text) { return std::string(common::trim(text)); }

}  // namespace vokta::driver_helper
