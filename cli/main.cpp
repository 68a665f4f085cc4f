#include <iostream>

#include "cli/cli_logging.hpp"
#include "cli/cli_main.hpp"
#include "common/log/log.hpp"
#include "pal/libusb_backend.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    vokta::cli::RunHooks hooks;
    hooks.setup_logging = [](bool json) {
        (void)vokta::log::install(vokta::cli::logging_config(json, *vokta::platform::env()));
    };
    hooks.make_backend = [] { return vokta_pal::libusb_backend(); };
    const int code = vokta::cli::run(args, {std::cout, std::cerr}, hooks);
    vokta::log::flush();
    return code;
}
