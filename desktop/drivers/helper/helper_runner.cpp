#include "desktop/drivers/helper/helper_runner.hpp"

#include <limits>

#include <nlohmann/json.hpp>

#include "common/log/log.hpp"
#include "desktop/drivers/helper/helper_path.hpp"
#include "platform/atomic_file.hpp"
#include "platform/child_process.hpp"
#include "platform/device_nodes/elevated_launch.hpp"
#include "platform/known_folders.hpp"
#include "platform/private_folder.hpp"
#include "platform/uuid.hpp"

namespace vokta::helper {

namespace fs = std::filesystem;

namespace {

std::string args_text(const std::vector<std::string>& args) { return json::to_string(json::Value(args)); }

std::chrono::milliseconds whole_ms(std::chrono::nanoseconds timeout) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(timeout);
}

// A helper killed at its time-out that does not end within this is left to end on its own.
constexpr auto kKillWait = std::chrono::seconds(5);

}  // namespace

HelperRunResult run_helper(DriverHelperState& state, const std::vector<std::string>& args,
                           std::chrono::nanoseconds timeout) {
    const auto path = resolve_helper_path(state);
    if (!path) return run_failed("helper_not_found", path.error());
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
            return run_failed("helper_spawn_failed", path->string() + ": " + outcome.error().error.text);
        }
        return run_failed("helper_wait_failed", outcome.error().error.text);
    }
    if (outcome->timed_out) {
        return run_failed("helper_timeout",
                          "helper did not exit within " + std::to_string(whole_ms(timeout).count()) + " ms");
    }
    const std::string out = helper_stream_text(outcome->stdout_text);
    const std::string err = helper_stream_text(outcome->stderr_text);
    VOKTA_LOG_INFO(kLogTarget, "driver helper exited", {"exit_code", helper_exit_text(outcome->exit_code)},
                   {"stdout", out}, {"stderr", err});
    return decode_helper_output(out, err, outcome->exit_code);
}

HelperRunResult run_helper_elevated(DriverHelperState& state, const std::vector<std::string>& args,
                                    std::chrono::nanoseconds timeout) {
    const auto path = resolve_helper_path(state);
    if (!path) return run_failed("helper_not_found", path.error());
    const auto id = platform::uuid_v4(*state.random);
    if (!id) return run_failed("helper_elevation_failed", "random source: " + id.error().text);
    return run_helper_elevated_named(state, args, timeout, *id);
}

HelperRunResult run_helper_elevated_named(DriverHelperState& state, const std::vector<std::string>& args,
                                          std::chrono::nanoseconds timeout, std::string_view response_id) {
    const auto path = resolve_helper_path(state);
    if (!path) return run_failed("helper_not_found", path.error());
    // The response comes back through a folder of this run alone, which nobody else may enter, so
    // no other user can plant an answer or a link under the name the command line shows.
    const auto folder = platform::make_private_temp_folder("vokta-driver-helper-");
    if (!folder) return run_failed("helper_elevation_failed", "response folder: " + folder.error().text);
    const fs::path response = *folder / ("vokta-driver-helper-" + std::string(response_id) + ".json");
    const auto remove_response = [&] {
        std::error_code ignored;
        fs::remove(response, ignored);
        fs::remove(*folder, ignored);
    };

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
        remove_response();
        const auto& error = run.error();
        return run_failed(error.code == platform::kElevationCancelled ? "uac_cancelled" : "helper_elevation_failed",
                          "ShellExecuteExW failed: " + error.text + "; last_error=WIN32_ERROR(" +
                              std::to_string(error.code) + ")");
    }
    if (run->timed_out) {
        remove_response();
        return run_failed("helper_timeout",
                          "elevated helper did not exit within " + std::to_string(whole_ms(timeout).count()) + " ms");
    }
    const auto content = platform::read_file(response);
    if (!content) {
        // A file that is there but cannot be read stays for a look; the folder goes when empty.
        std::error_code ignored;
        fs::remove(*folder, ignored);
        return run_failed("helper_empty_output", "read elevated response file failed: " + content.error().text);
    }
    const auto text = response_file_text(*content);
    if (!text) return std::unexpected(text.error());
    remove_response();
    VOKTA_LOG_INFO(kLogTarget, "elevated driver helper response read", {"response_path", response.string()},
                   {"response", *text});
    auto decoded = decode_response_text(*text);
    if (!decoded) return decoded;
    if (decoded->is_object()) {
        const auto ok = decoded->find("ok");
        if (ok != decoded->end() && ok->is_boolean() && !ok->get<bool>()) {
            VOKTA_LOG_WARN(kLogTarget, "elevated driver helper returned an error",
                           {"response", json::to_string(*decoded)});
        }
    }
    return std::move(*decoded);
}

}  // namespace vokta::helper
