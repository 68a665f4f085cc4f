#include "cli/cli_logging.hpp"

#include "common/log/filter.hpp"

namespace vokta::cli {

log::Config logging_config(bool json, const platform::Environment& environment, std::FILE* stream) {
    log::Config config;
    config.filter = log::LevelFilter::from_env_or(environment.get(std::string(log::kLevelEnvVar)),
                                                  log::kCliDefaultFilter);
    const auto no_color = environment.get("NO_COLOR");
    config.console.colors = !json && (!no_color || no_color->empty());
    config.console.format = json ? log::LineFormat::JsonLines : log::LineFormat::Text;
    config.console.stream = stream;
    return config;
}

}  // namespace vokta::cli
