// Feeds arbitrary text to the machine folder's device-node reader and walks what it accepts the
// way a scan does, checking that a walk ends and that every property read back is the bytes given.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/device_nodes/machine_folder.hpp"

namespace {

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "machine folder fuzz: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto machine = vokta::platform::parse_machine_nodes(text);
    (void)vokta::platform::parse_elevated_programs(text);
    if (!machine) return 0;
    const std::size_t count = machine->nodes.size();
    const auto nodes = machine->nodes;
    const vokta::platform::NodeList list(std::move(machine->nodes), 1);
    for (std::uint32_t index = 0;; ++index) {
        const auto node = list.node(index);
        if (!node) {
            require(index < count || node.error() == vokta::platform::error_no_more_items, "walk past the end");
            if (index >= count) break;
            continue;
        }
        for (const auto& [property, bytes] : nodes[index].registry) {
            if (property == vokta::platform::RegistryProperty::Service && nodes[index].service_change) continue;
            const auto read = list.registry_property(*node, property);
            require(bytes.empty() ? !read : read && std::ranges::equal(*read, bytes), "registry bytes changed");
        }
        char16_t buffer[512];
        const auto length = list.instance_id(*node, buffer);
        require(!length || (*length < 512 && buffer[*length] == 0), "instance id past its buffer");
    }
    return 0;
}
