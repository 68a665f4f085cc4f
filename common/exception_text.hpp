#pragma once
// The text of the exception being handled, for the workers that report why they ended.
#include <string>

namespace vokta::common {

// Call inside a catch block: the exception's what() for a std::exception, "unknown exception"
// for anything else thrown.
std::string current_exception_text();

}  // namespace vokta::common
