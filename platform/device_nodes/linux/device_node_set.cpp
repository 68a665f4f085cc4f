// Linux has no SetupAPI. This simulates the present device-node set from the machine folder's
// device_nodes.json (machine_folder.hpp), counting the scans of the process so that a node's
// service can change from a chosen scan on; without the folder the set is unavailable.
#include <atomic>

#include "platform/atomic_file.hpp"
#include "platform/device_nodes/machine_folder.hpp"
#include "platform/environment.hpp"
#include "platform/installed_file.hpp"

namespace vokta::platform {
namespace {

constexpr std::uint32_t hresult_not_supported = 0x80070032;  // from ERROR_NOT_SUPPORTED
constexpr std::uint32_t hresult_invalid_data = 0x8007000D;   // from ERROR_INVALID_DATA

std::atomic<std::uint32_t> scans{0};

DeviceSetupError failure(std::uint32_t hresult, std::string message) {
    return DeviceSetupError{hresult, format_hresult(hresult, message)};
}

}  // namespace

std::expected<std::unique_ptr<DeviceNodeSet>, DeviceSetupError> open_present_device_nodes() {
    const auto folder = path_variable(*env(), simulated_windows_variable);
    if (!folder) {
        return std::unexpected(failure(hresult_not_supported, "the device-node set is not available on this system"));
    }
    const std::uint32_t scan = scans.fetch_add(1, std::memory_order_relaxed) + 1;
    const auto content = read_file(*folder / device_nodes_file);
    if (!content) return std::unexpected(failure(hresult_invalid_data, "machine folder: " + content.error().text));
    auto machine = parse_machine_nodes(*content);
    if (!machine) return std::unexpected(failure(hresult_invalid_data, "machine folder: " + machine.error()));
    if (machine->open_error) return std::unexpected(std::move(*machine->open_error));
    return std::make_unique<NodeList>(std::move(machine->nodes), scan);
}

}  // namespace vokta::platform
