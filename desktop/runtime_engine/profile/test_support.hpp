#pragma once
// Test helpers: fixtures as JSON text or files of the tree, and plain one-key bindings.
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "common/json/decode.hpp"
#include "desktop/runtime_engine/profile/shortcut.hpp"
#include "testing/tree_path.hpp"

namespace vokta::runtime_engine::profile::test_support {

inline json::Value json_of(std::string_view text) {
    auto value = json::parse(text);
    if (!value) {
        throw std::invalid_argument("bad fixture JSON: " + value.error().to_string());
    }
    return std::move(*value);
}

// A fixture file, by its path from the test program's folder.
inline json::Value json_file(std::string_view from_program_folder) {
    std::ifstream file(vokta::testing::tree_path(from_program_folder), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return json_of(text.str());
}

inline Shortcut key(std::string name) { return Shortcut{std::move(name), "", false, TriggerType::Sync}; }

}  // namespace vokta::runtime_engine::profile::test_support
