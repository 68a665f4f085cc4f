#pragma once
// Logging of vokta-cli: text lines on standard output or, with --json, one JSON object per line
// {"timestamp", "level", "fields", "target"} on standard error, so that no log line mixes into
// the JSON results on standard output (enumerate's list stays one document).
#include <cstdio>
#include "common/log/install.hpp"
#include "platform/environment.hpp"

namespace vokta::cli {

// The configuration for the process: the filter from the log-filter variable when it parses,
// else "info,vokta_pal=debug"; colours unless NO_COLOR is set to a non-empty value.
log::Config logging_config(bool json, const platform::Environment& environment);

}  // namespace vokta::cli
