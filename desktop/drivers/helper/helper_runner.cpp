#include "desktop/drivers/helper/helper_runner.hpp"

#include <limits>

#include <nlohmann/json.hpp>

#include "common/log/log.hpp"
#include "common/text.hpp"
#include "common/utf8.hpp"
#include "desktop/drivers/helper/helper_path.hpp"
#include "platform/atomic_file.hpp"
#include "platform/child_process.hpp"
#include "platform/device_nodes/elevated_launch.hpp"
#include "platform/known_folders.hpp"
#include "platform/uuid.hpp"

namespace vokta::drivers {

namespace fs = std::filesystem;

namespace {


std::unexpected<HelperRunError> failed(std::string_view code, std::string message) {
    return std::unexpected(HelperRunError{std::string(code), std::move(message)});
}

std::string args_text(const std::vector<std::string>& args) { return json::to_string(json::Value(args)); }

std::chrono::milliseconds whole_ms(std::chrono::nanoseconds timeout) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(timeout);
}

// A stream that is not UTF-8 counts as empty.
std::string trimmed_text(std::string_view bytes) {
    if (!common::is_valid_utf8(bytes)) return {};
    return std::string(common::trim(bytes));
}

std::string exit_text(const std::optional<int>& code) {
    return code ? "Some(" + std::to_string(*code) + ")" : std::string("None");
}

// A helper killed at its time-out that does not end within this is left to end on its own.
constexpr auto kKillWait = std::chrono::seconds(5);

}  // namespace

HelperRunResult run_helper(DriverHelperState& state, const std::vector<std::string>& args,
                           std::chrono::nanoseconds timeout) {
    const auto path = resolve_helper_path(state);
    if (!path) return failed("helper_not_found", path.error());
    VOKTA_LOG_INFO(kLogTarget, "starting driver helper", {"helper_path", path->string()}, {"args", args_text(args)});

    platform::ProcessSpec spec;
    spec.argv.push_back(path->string());
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.timeout = whole_ms(timeout);
    spec.kill_wait = kKillWait;
    spec.inherit_stdin = true;
    const auto outcome = platform::run_process_steps(spec);
    if (!outcome) {
        if (outcome.error().step == platform::ProcessStep::Start) {
            return failed("helper_spawn_failed", path->string() + ": " + outcome.error().error.text);
        }
        return failed("helper_wait_failed", outcome.error().error.text);
    }
    if (outcome->timed_out) {
        return failed("helper_timeout", "helper did not exit within " + std::to_string(whole_ms(timeout).count()) + " ms");
    }
    const std::string out = trimmed_text(outcome->stdout_text);
    const std::string err = trimmed_text(outcome->stderr_text);
    VOKTA_LOG_INFO(kLogTarget, "driver helper exited", {"exit_code", exit_text(outcome->exit_code)}, {"stdout", out},
                   {"stderr", err});
    if (out.empty()) return failed("helper_empty_output", "exit=" + exit_text(outcome->exit_code) + "; stderr=" + err);
    auto decoded = json::parse(out);
    if (!decoded) return failed("helper_decode_failed", decoded.error().to_string() + "; stdout=" + out);
    return std::move(*decoded);
}

HelperRunResult run_helper_elevated(DriverHelperState& state, const std::vector<std::string>& args,
                                    std::chrono::nanoseconds timeout) {
    const auto path = resolve_helper_path(state);
    if (!path) return failed("helper_not_found", path.error());
    const auto id = platform::uuid_v4(*state.random);
    if (!id) return failed("helper_elevation_failed", "random source: " + id.error().text);
    return run_helper_elevated_named(state, args, timeout, *id);
}

HelperRunResult run_helper_elevated_named(DriverHelperState& state, const std::vector<std::string>& args,
                                          std::chrono::nanoseconds timeout, std::string_view response_id) {
    const auto path = resolve_helper_path(state);
    if (!path) return failed("helper_not_found", path.error());
    const auto temp = platform::temp();
    if (!temp) return failed("helper_elevation_failed", "no temporary folder");
    const fs::path response = *temp / ("vokta-driver-helper-" + std::string(response_id) + ".json");

    std::vector<std::string> full = args;
    full.emplace_back("--response-file");
    full.push_back(response.string());
    const std::string parameters = helper_parameters(full);
    VOKTA_LOG_INFO(kLogTarget, "starting elevated driver helper", {"helper_path", path->string()},
                   {"args", args_text(full)}, {"response_path", response.string()});

    // The platform's unlimited wait is the longest one it can express.
    constexpr auto kUnlimited = std::chrono::milliseconds(std::numeric_limits<std::uint32_t>::max());
    const auto wait = std::min(whole_ms(timeout), kUnlimited);
    const auto run = platform::run_elevated(*path, parameters, wait);
    if (!run) {
        const auto& error = run.error();
        return failed(error.code == platform::kElevationCancelled ? "uac_cancelled" : "helper_elevation_failed",
                      "ShellExecuteExW failed: " + error.text + "; last_error=WIN32_ERROR(" +
                          std::to_string(error.code) + ")");
    }
    std::error_code ignored;
    if (run->timed_out) {
        fs::remove(response, ignored);
        return failed("helper_timeout",
                      "elevated helper did not exit within " + std::to_string(whole_ms(timeout).count()) + " ms");
    }
    const auto content = platform::read_file(response);
    if (!content) return failed("helper_empty_output", "read elevated response file failed: " + content.error().text);
    if (!common::is_valid_utf8(*content)) {
        return failed("helper_empty_output", "read elevated response file failed: stream did not contain valid UTF-8");
    }
    fs::remove(response, ignored);
    const std::string text(common::trim(*content));
    VOKTA_LOG_INFO(kLogTarget, "elevated driver helper response read", {"response_path", response.string()},
                   {"response", text});
    auto decoded = json::parse(text);
    if (!decoded) return failed("helper_decode_failed", decoded.error().to_string() + "; response=" + text);
    if (decoded->is_object()) {
        const auto ok = decoded->find("ok");
        if (ok != decoded->end() && ok->is_boolean() && !ok->get<bool>()) {
            VOKTA_LOG_WARN(kLogTarget, "elevated driver helper returned an error", {"response", json::to_string(*decoded)});
        }
    }
    return std::move(*decoded);
}

}  // namespace vokta::drivers
