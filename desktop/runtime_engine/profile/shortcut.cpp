#include "desktop/runtime_engine/profile/shortcut.hpp"

#include <utility>

namespace vokta::runtime_engine::profile {

std::string shortcut_id(std::string_view key_name, std::string_view modifier, bool is_simultaneous) {
    if (modifier.empty()) {
        return std::string(key_name);
    }
    if (is_simultaneous) {
        // string_view compares bytes as unsigned, a prefix before the longer text.
        const auto [first, second] = key_name <= modifier ? std::pair{key_name, modifier}
                                                          : std::pair{modifier, key_name};
        std::string id;
        id.reserve(first.size() + 1 + second.size());
        id.append(first).append("&").append(second);
        return id;
    }
    std::string id;
    id.reserve(modifier.size() + 1 + key_name.size());
    id.append(modifier).append("+").append(key_name);
    return id;
}

std::string shortcut_id(const Shortcut& shortcut) {
    return shortcut_id(shortcut.key_name, shortcut.modifier, shortcut.is_simultaneous);
}

}  // namespace vokta::runtime_engine::profile
