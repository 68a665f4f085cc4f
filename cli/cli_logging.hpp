#pragma once
// Logging of vokta-cli: every event on standard output, as text lines or, with --json, as one
// JSON object per line {"timestamp", "level", "fields", "target"}.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "common/log/install.hpp"
#include "common/log/sink.hpp"
#include "platform/environment.hpp"

namespace vokta::cli {

// Turns the text lines of the log layout into JSON lines and writes them to `stream`.
class JsonLineSink final : public log::ByteSink {
public:
    explicit JsonLineSink(std::FILE* stream) : stream_(stream) {}
    log::SinkResult write(std::string_view bytes) override;
    log::SinkResult flush() override;

private:
    std::FILE* stream_;
};

// The JSON line of one text log line ("<timestamp> <LEVEL> <target>: <message and fields>").
std::string json_log_line(std::string_view text_line);

// The configuration for the process: the filter from the log-filter variable when it parses,
// else "info,vokta_pal=debug"; colours unless NO_COLOR is set to a non-empty value.
log::Config logging_config(bool json, const platform::Environment& environment, std::FILE* stream = stdout);

}  // namespace vokta::cli
