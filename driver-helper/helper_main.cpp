#include "driver-helper/helper_main.hpp"

#include <iostream>
#include <thread>
#include <type_traits>

#include "common/json/value.hpp"
#include "driver-helper/driver_store_commands.hpp"
#include "common/log/log.hpp"
#include "common/utf8.hpp"
#include "platform/device_nodes/device_node_set.hpp"
#include "platform/plain_file.hpp"

#include <nlohmann/json.hpp>

namespace vokta::driver_helper {
namespace {

constexpr std::string_view kTarget = "vokta_driver_helper";
constexpr std::uint32_t kProtocolVersion = 2;

// The line on standard error about a response file that could not be written.
std::string write_failure_line(const std::string& path, const std::string& reason) {
    json::Value line = json::Value::object();
    line["level"] = "error";
    line["message"] = common::decode_utf8_lossy("write response file failed: " + reason);
    line["path"] = common::decode_utf8_lossy(path);
    return json::to_string(line) + '\n';
}

template <class T>
HelperResult<HelperData> as_data(HelperResult<T> outcome) {
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    return HelperData{std::move(*outcome)};
}

}  // namespace

HelperPorts machine_ports() {
    return HelperPorts{
        .open_nodes = platform::open_present_device_nodes,
        .elevated = is_elevated,
        // The desktop names a new file and reads it afterwards: made here, never written over or through a link.
        .write_response_file = [](const std::string& path,
                                  std::string_view text) { return platform::write_new_file_without_links(path, text); },
        .firewall = firewall::machine_firewall_ports(),
        .pnputil = system_pnputil(),
        .sleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); },
    };
}

HelperEnvelope helper_status(bool elevated) {
    return make_envelope(HelperStatus{
        .elevated = elevated,
        .test_signing = std::nullopt,
        .protocol_version = kProtocolVersion,
        .capabilities = {"firewall-repair-v1", "firewall-cleanup-v1"},
    });
}

HelperEnvelope dispatch(const Cli& cli, const HelperPorts& ports) {
    HelperEnvelope envelope = std::visit(
        [&](const auto& command) -> HelperEnvelope {
            using C = std::decay_t<decltype(command)>;
            if constexpr (std::is_same_v<C, command::Status>) {
                return helper_status(ports.elevated());
            } else if constexpr (std::is_same_v<C, command::Inspect>) {
                auto interfaces = enumerate::enumerate_interfaces(command.vid, command.pid, ports.open_nodes);
                if (!interfaces) return make_envelope(std::unexpected(std::move(interfaces.error())));
                return make_envelope(InspectData{std::move(*interfaces)});
            } else if constexpr (std::is_same_v<C, command::FirewallRepair>) {
                return make_envelope(as_data(firewall::repair(command, ports.firewall)));
            } else if constexpr (std::is_same_v<C, command::FirewallCleanup>) {
                return make_envelope(as_data(firewall::cleanup(command, ports.firewall)));
            } else if constexpr (std::is_same_v<C, command::Bind>) {
                const BindPorts bind_ports{ports.open_nodes, ports.elevated, ports.pnputil, ports.sleep,
                                           []() -> platform::RandomSource& { return platform::system_random(); }};
                return make_envelope(as_data(bind::bind_interface(command, bind_ports)));
            } else {
                static_assert(is_driver_store_command<C>);
                return make_envelope(driver_store_command(command, DriverStorePorts{ports.elevated, ports.pnputil}));
            }
        },
        cli.command);
    envelope.trace_id = cli.trace_id;
    return envelope;
}

int run_helper(const std::vector<std::string>& args, const Output& output, const HelperPorts& ports) {
    ParseOutcome parsed = parse_command_line(args);
    if (auto* exit = std::get_if<ParserExit>(&parsed)) {
        output.out << exit->out << std::flush;
        output.err << exit->err << std::flush;
        return exit->code;
    }
    const Cli& cli = std::get<Cli>(parsed);
    const HelperEnvelope envelope = dispatch(cli, ports);
    const int code = envelope.outcome ? 0 : 1;
    VOKTA_LOG_DEBUG(kTarget, "operation done", {"ok", envelope.outcome.has_value()});

    const EncodedEnvelope encoded = encode_envelope(envelope);
    if (cli.response_file) {
        const auto written = ports.write_response_file(*cli.response_file, encoded.text);
        if (!written && !encoded.fallback) {
            output.err << write_failure_line(*cli.response_file, written.error().text) << std::flush;
        }
    }
    output.out << encoded.text << '\n' << std::flush;
    return code;
}

log::Config logging_config(const platform::Environment& environment) {
    log::Config config;
    config.filter = log::LevelFilter::from_env_or(environment.get(std::string(log::kLevelEnvVar)),
                                                  log::kDriverHelperDefaultFilter);
    config.console.format = log::LineFormat::JsonLines;
    config.console.colors = false;
    config.console.stream = stderr;
    return config;
}

int helper_main(int argc, char** argv) {
    (void)log::install(logging_config(*platform::env()));
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int code = run_helper(args, {std::cout, std::cerr}, machine_ports());
    log::flush();
    return code;
}

}  // namespace vokta::driver_helper
