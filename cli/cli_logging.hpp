#pragma once
// Logging of vokta-cli: every event on standard output, as text lines or, with --json, as one
// JSON object per line {"timestamp", "level", "fields", "target"}.
#include <cstdio>
#include "common/log/install.hpp"
#include "platform/environment.hpp"

namespace vokta::cli {

// The configuration for the process: the filter from the log-filter variable when it parses,
// else "info,vokta_pal=debug"; colours unless NO_COLOR is set to a non-empty value.
log::Config logging_config(bool json, const platform::Environment& environment, std::FILE* stream = stdout);

}  // namespace vokta::cli
