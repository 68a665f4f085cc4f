#pragma once
// Running the driver helper once: plainly, as a hidden child whose standard output carries the
// answer, or elevated, with the answer coming back in a response file. Either way the result is
// the one JSON value the helper answered, whatever its `ok`, or why there was none.
#include <chrono>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "common/json/value.hpp"
#include "desktop/drivers/helper/helper_envelope.hpp"
#include "desktop/drivers/helper/helper_state.hpp"

namespace vokta::helper {

// Both runs take the same arguments, so a caller can pick one at run time.
using HelperRun = HelperRunResult (*)(DriverHelperState& state, const std::vector<std::string>& args,
                                      std::chrono::nanoseconds timeout);

// The arguments are handed over unchanged; past the time-out the helper and what it started are
// killed and the run fails with "helper_timeout".
HelperRunResult run_helper(DriverHelperState& state, const std::vector<std::string>& args,
                           std::chrono::nanoseconds timeout);

// The arguments, then "--response-file" and a fresh file in the temporary folder, which is
// deleted after it was read and after a time-out.
HelperRunResult run_helper_elevated(DriverHelperState& state, const std::vector<std::string>& args,
                                    std::chrono::nanoseconds timeout);

// The same with the response file named by a UUID the caller made beforehand, so that a failing
// random source stops the caller before anything runs.
HelperRunResult run_helper_elevated_named(DriverHelperState& state, const std::vector<std::string>& args,
                                          std::chrono::nanoseconds timeout, std::string_view response_id);

}  // namespace vokta::helper
