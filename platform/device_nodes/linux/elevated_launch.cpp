// Linux has no shell elevation. This simulates it from the machine folder: the consent file
// plays the user's answer, and an accepted launch starts the program as Windows would, with its
// arguments read back from the parameter text.
#include <nlohmann/json.hpp>

#include "common/json/value.hpp"
#include "platform/atomic_file.hpp"
#include "platform/child_process.hpp"
#include "platform/device_nodes/elevated_launch.hpp"
#include "platform/device_nodes/machine_folder.hpp"
#include "platform/device_nodes/windows_command_line.hpp"
#include "platform/environment.hpp"
#include "platform/installed_file.hpp"

namespace vokta::platform {

namespace {

// Win32 errors the simulation reports.
constexpr int kErrorFileNotFound = 2;
constexpr int kErrorNotSupported = 50;

Error win32_error(int code, std::string_view text) {
    return Error{code, std::string(text) + " (os error " + std::to_string(code) + ")"};
}

// The user's answer: nullopt to go ahead, else the launch error.
std::optional<Error> consent(const std::filesystem::path& machine) {
    std::error_code ec;
    if (!std::filesystem::exists(machine / elevation_consent_file, ec)) return std::nullopt;
    const auto text = read_file(machine / elevation_consent_file);
    if (!text) return win32_error(kErrorNotSupported, "unreadable elevation consent: " + text.error().text);
    const auto parsed = json::parse(*text);
    if (!parsed || !parsed->is_object()) return win32_error(kErrorNotSupported, "unreadable elevation consent");
    const auto answer = parsed->value("answer", std::string("accept"));
    if (answer == "accept") return std::nullopt;
    if (answer == "decline") return win32_error(kElevationCancelled, "The operation was canceled by the user.");
    const auto error = parsed->find("error");
    const int code = error != parsed->end() && error->is_number_integer() ? error->get<int>() : kErrorNotSupported;
    return win32_error(code, "The elevated start failed.");
}

}  // namespace

Result<ElevatedRun> run_elevated(const std::filesystem::path& program, const std::string& parameters,
                                 std::chrono::milliseconds timeout) {
    const auto machine = path_variable(*env(), simulated_windows_variable);
    if (!machine) return std::unexpected(win32_error(kErrorNotSupported, "no simulated Windows machine"));
    if (auto refused = consent(*machine)) return std::unexpected(std::move(*refused));

    ProcessSpec spec;
    spec.argv.push_back(program.string());
    for (auto& argument : split_windows_parameters(parameters)) spec.argv.push_back(std::move(argument));
    spec.timeout = timeout;
    // Like the kill-on-close job of a terminated elevated program, the wait for its end is short.
    spec.kill_wait = std::chrono::seconds(5);
    spec.on_output = [](OutputStream, std::string_view) {};
    const auto outcome = run_process(spec);
    if (!outcome) {
        return std::unexpected(win32_error(kErrorFileNotFound, program.string() + ": " + outcome.error().text));
    }
    return ElevatedRun{.timed_out = outcome->timed_out};
}

}  // namespace vokta::platform
