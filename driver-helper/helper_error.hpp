#pragma once
// The failure record every subcommand handler returns instead of its data.
#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "common/json/value.hpp"

namespace vokta::driver_helper {

struct HelperError {
    std::string code;
    std::string message;
    std::optional<json::Value> details{};
};

template <class T>
using HelperResult = std::expected<T, HelperError>;

}  // namespace vokta::driver_helper
