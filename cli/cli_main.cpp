#include "cli/cli_main.hpp"

#include "cli/logcat.hpp"
#include "cli/raw_test_client.hpp"

#include <type_traits>

namespace vokta::cli {

CommandResult main(const Cli& cli, vokta_pal::UsbBackend& backend, const Output& output,
                   const RawTestEndpoint& raw_test) {
    return std::visit(
        [&](const auto& command) -> CommandResult {
            using C = std::decay_t<decltype(command)>;
            if constexpr (std::is_same_v<C, command::Enumerate>) {
                return run_enumerate(backend, cli.json, output);
            } else if constexpr (std::is_same_v<C, command::AoaActivate>) {
                return run_aoa_activate(backend, cli.json, command.platform_id, command.reenum_ms, output);
            } else if constexpr (std::is_same_v<C, command::HidKeyboardTest>) {
                return run_hid_keyboard_test(backend, cli.json, command.platform_id, output);
            } else if constexpr (std::is_same_v<C, command::RawTest>) {
                return raw_test_request(raw_test_line(command), output, raw_test);
            } else {
                return run_logcat(command);
            }
        },
        cli.command);
}

int run(const std::vector<std::string>& args, const Output& output, const RunHooks& hooks) {
    ParseOutcome parsed = parse_command_line(args);
    if (auto* exit = std::get_if<ParserExit>(&parsed)) {
        output.out << exit->out;
        output.err << exit->err;
        return exit->code;
    }
    const Cli& cli = std::get<Cli>(parsed);
    if (hooks.setup_logging) hooks.setup_logging(cli.json);
    const std::shared_ptr<vokta_pal::UsbBackend> backend = hooks.make_backend();
    const CommandResult result = main(cli, *backend, output, hooks.raw_test);
    output.out << std::flush;
    if (result) return 0;
    output.err << format_error_report(result.error()) << std::flush;
    return 1;
}

}  // namespace vokta::cli
