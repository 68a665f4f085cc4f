#pragma once
// The network connections of the Network List Manager (INetworkListManager): per connection its
// adapter's GUID, whether it is connected, and the category of its network, each read on its own
// and able to fail. Linux has no Network List Manager; there it is simulated from the machine
// folder (machine_files.hpp) and reported unavailable without one.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/firewall/com.hpp"

namespace vokta::platform {

// A GUID in its Windows layout.
struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    friend bool operator==(const Guid&, const Guid&) = default;
};

// 8-4-4-4-12 lower-case hexadecimal digits with hyphens, without braces.
std::string guid_text(const Guid& guid);

// The network categories (NLM_NETWORK_CATEGORY).
inline constexpr std::int32_t network_category_public = 0;
inline constexpr std::int32_t network_category_private = 1;
inline constexpr std::int32_t network_category_domain_authenticated = 2;

struct NetworkConnection {
    ComResult<Guid> adapter_id;
    ComResult<bool> connected;
    // The category of the connection's network (GetNetwork, then GetCategory).
    ComResult<std::int32_t> category;
};

// Every network connection of the machine (GetNetworkConnections).
ComResult<std::vector<NetworkConnection>> network_connections();

}  // namespace vokta::platform
