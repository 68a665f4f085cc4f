// Linux has no Network List Manager. This simulates its connections from the machine folder's
// networks.json; a folder without the file has no connections, and without the folder the list
// is unavailable.
#include "platform/network_list/network_list.hpp"

#include <system_error>

#include "platform/atomic_file.hpp"
#include "platform/device_nodes/device_node_set.hpp"
#include "platform/device_nodes/machine_folder.hpp"
#include "platform/environment.hpp"
#include "platform/installed_file.hpp"
#include "platform/network_list/machine_files.hpp"

namespace vokta::platform {
namespace {

constexpr std::uint32_t hresult_class_not_registered = 0x80040154;
constexpr std::uint32_t hresult_invalid_data = 0x8007000D;

std::string create_failure(std::uint32_t hresult, const std::optional<std::string>& message) {
    return "CoCreateInstance(NetworkListManager): " + format_hresult(hresult, message);
}

}  // namespace

std::expected<std::vector<NetworkConnection>, std::string> read_network_connections() {
    const auto folder = path_variable(*env(), simulated_windows_variable);
    if (!folder) {
        return std::unexpected(create_failure(hresult_class_not_registered,
                                              std::string("the network list is not available on this system")));
    }
    std::error_code error;
    if (!std::filesystem::exists(*folder / networks_file, error)) return std::vector<NetworkConnection>{};
    const auto content = read_file(*folder / networks_file);
    if (!content)
        return std::unexpected(create_failure(hresult_invalid_data, "machine folder: " + content.error().text));
    auto machine = parse_networks_file(*content);
    if (!machine) return std::unexpected(create_failure(hresult_invalid_data, "machine folder: " + machine.error()));
    if (machine->create_error) {
        return std::unexpected(create_failure(machine->create_error->hresult, machine->create_error->message));
    }
    if (machine->enum_error) {
        return std::unexpected("GetNetworkConnections: " +
                               format_hresult(machine->enum_error->hresult, machine->enum_error->message));
    }
    return std::move(machine->connections);
}

}  // namespace vokta::platform
