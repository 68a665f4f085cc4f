#include "desktop/runtime_engine/profile/member_lookup.hpp"

#include <vector>

namespace vokta::runtime_engine::profile::detail {

std::optional<json::Source> find_member(const json::Source& object, std::string_view key) {
    std::optional<json::Source> found;
    for (const json::Source::Member& member : object.members()) {
        if (member.key == key) {
            found = member.value;
        }
    }
    return found;
}

}  // namespace vokta::runtime_engine::profile::detail
