#include "cli/cli_logging.hpp"

#include <nlohmann/json.hpp>

#include "common/json/value.hpp"
#include "common/log/filter.hpp"
#include "common/text.hpp"

namespace vokta::cli {
namespace {

constexpr std::size_t kTimestampWidth = std::string_view("2026-12-15T19:24:04.123456Z").size();
constexpr std::size_t kLevelWidth = 5;

}  // namespace

std::string json_log_line(std::string_view line) {
    while (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    json::Value out = json::Value::object();
    std::string_view target;
    std::string_view message = line;
    if (line.size() > kTimestampWidth + kLevelWidth + 1) {
        out["timestamp"] = std::string(line.substr(0, kTimestampWidth));
        out["level"] = std::string(common::trim(line.substr(kTimestampWidth + 1, kLevelWidth)));
        message = line.substr(std::min(line.size(), kTimestampWidth + kLevelWidth + 2));
        if (const auto colon = message.find(": "); colon != std::string_view::npos) {
            target = message.substr(0, colon);
            message.remove_prefix(colon + 2);
        }
    } else {
        out["timestamp"] = nullptr;
        out["level"] = nullptr;
    }
    out["fields"] = json::Value::object();
    out["fields"]["message"] = std::string(message);
    out["target"] = std::string(target);
    return json::to_string(out);
}

log::SinkResult JsonLineSink::write(std::string_view bytes) {
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string line = json_log_line(bytes.substr(start, end - start)) + "\n";
        if (std::fwrite(line.data(), 1, line.size(), stream_) != line.size()) {
            return std::unexpected(std::string("writing a log line to standard output failed"));
        }
        start = end + 1;
    }
    return {};
}

log::SinkResult JsonLineSink::flush() {
    if (std::fflush(stream_) != 0) return std::unexpected(std::string("flushing standard output failed"));
    return {};
}

log::Config logging_config(bool json, const platform::Environment& environment, std::FILE* stream) {
    log::Config config;
    config.filter = log::LevelFilter::from_env_or(environment.get(std::string(log::kLevelEnvVar)),
                                                  log::kCliDefaultFilter);
    if (json) {
        config.console.enabled = false;
        config.file = std::make_shared<JsonLineSink>(stream);
    } else {
        const auto no_color = environment.get("NO_COLOR");
        config.console.colors = !no_color || no_color->empty();
        config.console.stream = stream;
    }
    return config;
}

}  // namespace vokta::cli
