#include "desktop/lan/services/lan_network_host.hpp"

#include "common/utf8.hpp"
#include "desktop/lan/services/lan_network_ranking.hpp"

namespace vokta::lan_network {
namespace {

constexpr std::uint32_t connectivity_ipv4_any = 0x10 | 0x20 | 0x40;  // subnet, local network, internet

std::string valid_or_empty(const std::string& text) { return common::is_valid_utf8(text) ? text : std::string(); }

NetworkProfile profile_of(std::optional<std::int32_t> category) {
    if (category == platform::network_category_domain) return NetworkProfile::Domain;
    if (category == platform::network_category_private) return NetworkProfile::Private;
    return NetworkProfile::Public;
}

}  // namespace

AdapterInfo adapter_info(const platform::HostAdapter& adapter) {
    AdapterInfo out;
    out.adapter_name = valid_or_empty(adapter.adapter_name);
    out.friendly_name = valid_or_empty(adapter.friendly_name);
    out.description = valid_or_empty(adapter.description);
    for (const platform::AdapterAddress& address : adapter.ipv4) {
        out.ipv4.push_back(AdapterIpv4{address.address, address.prefix_length});
    }
    out.if_type = adapter.if_type;
    out.ipv4_metric = adapter.ipv4_metric;
    out.up = adapter.up;
    out.has_gateway = adapter.has_gateway;
    return out;
}

std::expected<std::vector<AdapterInfo>, std::string> list_adapters() {
    const auto adapters = platform::host_adapters();
    if (!adapters) return std::unexpected("adapter query failed: " + adapters.error().text);
    std::vector<AdapterInfo> out;
    out.reserve(adapters->size());
    for (const platform::HostAdapter& adapter : *adapters) out.push_back(adapter_info(adapter));
    return out;
}

NetworkList network_list_of(const std::vector<platform::NetworkConnection>& connections) {
    NetworkList out;
    for (const platform::NetworkConnection& connection : connections) {
        if (!connection.adapter_id) continue;
        out[adapter_key(*connection.adapter_id)].push_back(NetworkInfo{
            connection.name.value_or(std::string()),
            connection.connected.value_or(false),
            (connection.connectivity.value_or(0) & connectivity_ipv4_any) != 0,
            profile_of(connection.category),
        });
    }
    return out;
}

std::expected<NetworkList, std::string> read_network_list() {
    const auto connections = platform::read_network_connections();
    if (!connections) return std::unexpected(connections.error());
    return network_list_of(*connections);
}

ScanSources host_scan_sources(std::shared_ptr<win_com::ComWorker> worker) {
    ScanSources sources;
    sources.list_adapters = [] { return list_adapters(); };
    sources.read_network_list = [worker = std::move(worker)] { return win_com::run_network_job(*worker); };
    return sources;
}

}  // namespace vokta::lan_network

namespace vokta::win_com {

std::expected<lan_network::NetworkList, std::string> run_network_job(ComWorker& worker) {
    auto ran = worker.run_job([] { return lan_network::read_network_list(); });
    if (!ran) return std::unexpected(std::move(ran.error()));
    return std::move(*ran);
}

}  // namespace vokta::win_com
