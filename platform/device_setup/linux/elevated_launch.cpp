// Linux has no elevation prompt. This simulates one under $VOKTA_SIM_SETUP_DIR: the user's
// answer comes from elevation.json ({"answer": "accept" | "decline" | "fail", "error": the
// system error number of a failure}; accepted when the file is absent), and each started program
// is recorded as a line "<program>\t<working folder>" in launches.log. Nothing is run. Without
// the variable an elevated start is unavailable.
#include "platform/device_setup/elevated_launch.hpp"

#include <fstream>
#include <string>

#include "common/json/decode.hpp"
#include "platform/atomic_file.hpp"
#include "platform/environment.hpp"
#include "platform/device_setup/setup_folder.hpp"
#include "platform/installed_file.hpp"

namespace vokta::platform {
namespace {

enum class PromptAnswer : std::uint8_t { Accept, Decline, Fail };

struct SimulatedPrompt {
    PromptAnswer answer = PromptAnswer::Accept;
    std::uint32_t error = 0;
};

// The shell's answer for a program it cannot find.
constexpr int file_not_found = 2;

}  // namespace
}  // namespace vokta::platform

template <>
struct vokta::json::Enum<vokta::platform::PromptAnswer> {
    using E = vokta::platform::PromptAnswer;
    static constexpr std::pair<E, std::string_view> variants[] = {
        {E::Accept, "accept"}, {E::Decline, "decline"}, {E::Fail, "fail"}};
};

template <>
struct vokta::json::Record<vokta::platform::SimulatedPrompt> {
    using T = vokta::platform::SimulatedPrompt;
    static constexpr std::string_view name = "SimulatedPrompt";
    static constexpr auto fields = std::tuple{field("answer", &T::answer), field("error", &T::error).with_default()};
    static constexpr bool deny_unknown_fields = true;
};

namespace vokta::platform {

namespace fs = std::filesystem;

Result<ElevatedLaunch> launch_elevated(const fs::path& program, const fs::path& working_folder) {
    const auto folder = path_variable(*env(), simulated_setup_dir_variable);
    if (!folder) {
        return std::unexpected(Error{0, "elevated start is not available on this system"});
    }
    SimulatedPrompt prompt;
    if (names_regular_file(*folder / "elevation.json")) {
        const auto content = read_file(*folder / "elevation.json");
        if (!content) {
            return std::unexpected(content.error());
        }
        auto decoded = json::decode_text<SimulatedPrompt>(*content);
        if (!decoded) {
            return std::unexpected(Error{0, "simulated elevation prompt: " + decoded.error().to_string()});
        }
        prompt = *decoded;
    }
    switch (prompt.answer) {
        case PromptAnswer::Decline: return ElevatedLaunch::Declined;
        case PromptAnswer::Fail: return std::unexpected(os_error(static_cast<int>(prompt.error)));
        case PromptAnswer::Accept: break;
    }
    if (!names_regular_file(program)) {
        return std::unexpected(os_error(file_not_found));
    }
    std::ofstream log(*folder / "launches.log", std::ios::app);
    log << program.string() << '\t' << working_folder.string() << '\n';
    if (!log.flush()) {
        return std::unexpected(Error{0, "simulated elevation prompt: launches.log cannot be written"});
    }
    return ElevatedLaunch::Started;
}

}  // namespace vokta::platform
