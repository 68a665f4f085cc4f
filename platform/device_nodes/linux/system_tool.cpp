// The simulated machine's system tools: programs in its Windows/System32 (test stand-ins), run as
// children that stay in this process's group. A tool's whole Windows exit code comes back through
// a file of its own, since a Linux exit status is 8 bits wide.
#include "platform/device_nodes/system_tool.hpp"

#include <filesystem>
#include <system_error>

#include "common/text.hpp"
#include "platform/atomic_file.hpp"
#include "platform/child_process.hpp"
#include "platform/device_nodes/system_folder.hpp"
#include "platform/private_folder.hpp"

namespace vokta::platform {

Result<SystemToolRun> run_system_tool(std::string_view file_name, const std::vector<std::string>& args,
                                      std::chrono::milliseconds limit) {
    const auto folder = system_folder();
    if (!folder) return std::unexpected(Error{0, "the system folder is not available on this system"});
    // A simulated tool may report a Windows exit code through a file in a folder of this run
    // alone, so nobody else can plant one for a program that may run with more rights than they
    // have; without such a folder the process's own exit code stands.
    const auto scratch = make_private_temp_folder("vokta-exit-code-");
    const std::filesystem::path code_file = scratch ? *scratch / "exit-code" : std::filesystem::path();

    ProcessSpec spec{.argv = {(*folder / file_name).string()}};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    if (scratch) spec.environment[std::string(simulated_exit_code_variable)] = code_file.string();
    spec.timeout = limit;
    spec.in_caller_group = true;
    auto outcome = run_process(spec);
    Result<std::string> reported = std::unexpected(Error{0, "no exit code file"});
    if (scratch) {
        reported = read_file(code_file);
        std::error_code ignored;
        std::filesystem::remove(code_file, ignored);
        std::filesystem::remove(*scratch, ignored);
    }
    if (!outcome) return std::unexpected(outcome.error());

    SystemToolRun run{.exit_code = outcome->timed_out ? std::nullopt : outcome->exit_code,
                      .timed_out = outcome->timed_out,
                      .stdout_text = std::move(outcome->stdout_text),
                      .stderr_text = std::move(outcome->stderr_text)};
    if (run.exit_code && reported) {
        if (const auto whole = common::parse_i32_decimal(common::trim(*reported))) run.exit_code = *whole;
    }
    return run;
}

}  // namespace vokta::platform
