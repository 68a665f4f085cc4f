#pragma once
// The machine as the interface selection reads it: the host's adapters, and the network list,
// which is read as a job on the COM worker.
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "desktop/lan/services/com_worker.hpp"
#include "desktop/lan/services/lan_network_state.hpp"
#include "desktop/lan/services/lan_network_types.hpp"
#include "platform/network_adapters.hpp"
#include "platform/network_list/network_list.hpp"

namespace vokta::lan_network {

AdapterInfo adapter_info(const platform::HostAdapter& adapter);
std::expected<std::vector<AdapterInfo>, std::string> list_adapters();

// The connections filed under their adapters' keys; a connection whose adapter cannot be read
// is left out.
NetworkList network_list_of(const std::vector<platform::NetworkConnection>& connections);
// Call it on the COM worker.
std::expected<NetworkList, std::string> read_network_list();

// The host's adapters, and its network list through `worker`.
ScanSources host_scan_sources(std::shared_ptr<win_com::ComWorker> worker);

}  // namespace vokta::lan_network

namespace vokta::win_com {

// The network list read as one job; a job that fails gives its failure text.
std::expected<lan_network::NetworkList, std::string> run_network_job(ComWorker& worker);

}  // namespace vokta::win_com
