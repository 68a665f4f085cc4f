#pragma once
// The Network List Manager's connections: per connection the adapter it runs over and what its
// network reports. Each read may fail on its own, so each is optional. Linux simulates the list
// from the machine folder's "networks.json" (machine_files.hpp); without the folder the list is
// unavailable. Call it on the thread that holds the COM apartment.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace vokta::platform {

// NLM_NETWORK_CATEGORY values.
inline constexpr std::int32_t network_category_public = 0;
inline constexpr std::int32_t network_category_private = 1;
inline constexpr std::int32_t network_category_domain = 2;

struct NetworkConnection {
    std::optional<std::string> adapter_id;  // the adapter's identifier; none: it could not be read
    std::optional<std::int32_t> category;
    std::optional<std::string> name;
    std::optional<bool> connected;
    std::optional<std::uint32_t> connectivity;  // NLM_CONNECTIVITY flags

    friend bool operator==(const NetworkConnection&, const NetworkConnection&) = default;
};

// The connections in enumeration order, or the failed step's text:
// "CoCreateInstance(NetworkListManager): <error>" or "GetNetworkConnections: <error>", where the
// error is the system's message, a blank and the HRESULT as "(0x" + 8 upper-case hex digits + ")".
std::expected<std::vector<NetworkConnection>, std::string> read_network_connections();

}  // namespace vokta::platform
