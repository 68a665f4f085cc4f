#include "common/log/field.hpp"

#include <fmt/format.h>

namespace vokta::log {

Field::Field(std::string_view key, double value) : key_(key), value_(fmt::format("{}", value)) {}

std::string Field::signed_text(long long value) { return fmt::format("{}", value); }

std::string Field::unsigned_text(unsigned long long value) { return fmt::format("{}", value); }

}  // namespace vokta::log
