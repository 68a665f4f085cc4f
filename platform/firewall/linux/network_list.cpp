// Linux has no Network List Manager. This simulates its connections from the machine folder's
// network_list.json (machine_files.hpp); without the folder the manager is not there.
#include "platform/firewall/linux/machine_file.hpp"
#include "platform/firewall/machine_files.hpp"
#include "platform/firewall/network_list.hpp"

namespace vokta::platform {

ComResult<std::vector<NetworkConnection>> network_connections() {
    auto file = read_machine_file(network_list_file, hresult_class_not_registered,
                                  "the Network List Manager is not available on this system");
    if (!file) return std::unexpected(std::move(file.error()));
    if (!file->text) return std::vector<NetworkConnection>{};
    auto list = parse_machine_network_list(*file->text);
    if (!list) return std::unexpected(machine_file_error(network_list_file, list.error()));
    if (list->error) return std::unexpected(std::move(*list->error));
    return std::move(list->connections);
}

}  // namespace vokta::platform
