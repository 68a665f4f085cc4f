#pragma once
// Test helpers: fixtures as JSON text, and plain one-key bindings.
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "common/json/decode.hpp"
#include "desktop/runtime_engine/profile/shortcut.hpp"

namespace vokta::runtime_engine::profile::test_support {

inline json::Value json_of(std::string_view text) {
    auto value = json::parse(text);
    if (!value) {
        throw std::invalid_argument("bad fixture JSON: " + value.error().to_string());
    }
    return std::move(*value);
}

inline Shortcut key(std::string name) {
    return Shortcut{std::move(name), "", false, TriggerType::Sync};
}

}  // namespace vokta::runtime_engine::profile::test_support
