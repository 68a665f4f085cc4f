#pragma once
// Fake machines for the interface selection's tests: adapters and networks a test sets and
// changes between scans.
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "desktop/lan/services/lan_network_state.hpp"

namespace vokta::lan_network::testing {

inline AdapterIpv4 ip(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, std::uint8_t prefix = 24) {
    return AdapterIpv4{platform::Ipv4Address{{a, b, c, d}}, prefix};
}

// An up adapter of the given type with one address.
inline AdapterInfo adapter(std::string name, std::uint32_t if_type, AdapterIpv4 address, bool gateway = false,
                           std::uint32_t metric = 25, std::string description = "") {
    AdapterInfo out;
    out.adapter_name = name;
    out.friendly_name = std::move(name);
    out.description = std::move(description);
    out.ipv4 = {address};
    out.if_type = if_type;
    out.ipv4_metric = metric;
    out.up = true;
    out.has_gateway = gateway;
    return out;
}

class FakeMachine {
public:
    void set(std::vector<AdapterInfo> adapters, NetworkList networks = {}) {
        const std::scoped_lock lock(mutex_);
        adapters_ = std::move(adapters);
        networks_ = std::move(networks);
        adapters_fail_ = false;
    }
    void fail_adapter_query() {
        const std::scoped_lock lock(mutex_);
        adapters_fail_ = true;
    }
    ScanSources sources() {
        ScanSources out;
        out.list_adapters = [this]() -> std::expected<std::vector<AdapterInfo>, std::string> {
            const std::scoped_lock lock(mutex_);
            if (adapters_fail_) return std::unexpected(std::string("GetAdaptersAddresses failed: 8"));
            return adapters_;
        };
        out.read_network_list = [this]() -> std::expected<NetworkList, std::string> {
            const std::scoped_lock lock(mutex_);
            return networks_;
        };
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<AdapterInfo> adapters_;
    NetworkList networks_;
    bool adapters_fail_ = false;
};

}  // namespace vokta::lan_network::testing
