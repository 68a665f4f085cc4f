#pragma once
// Text of floating values: the shortest digits that read back to the same double, laid out for
// JSON output or for messages.
#include <string>

namespace vokta::json::detail {

// JSON form of a finite value: 1.0, 0.30000000000000004, 1e16, 1.5e-7, -0.0.
void append_json_float(std::string& out, double value);

// Message form: never an exponent, ".0" on whole values: 30.0, 100000000000000000000.0, 1e-7 as
// 0.0000001. Non-finite values print as NaN, inf and -inf.
std::string plain_float(double value);

}  // namespace vokta::json::detail
