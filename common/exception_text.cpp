#include "common/exception_text.hpp"

#include <exception>

namespace vokta::common {

std::string current_exception_text() {
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown exception";
    }
}

}  // namespace vokta::common
