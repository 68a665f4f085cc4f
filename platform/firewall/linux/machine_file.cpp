#include "platform/firewall/linux/machine_file.hpp"

#include <system_error>

#include "platform/atomic_file.hpp"
#include "platform/device_nodes/machine_folder.hpp"
#include "platform/environment.hpp"
#include "platform/firewall/machine_files.hpp"
#include "platform/installed_file.hpp"

namespace vokta::platform {

ComError machine_file_error(std::string_view name, const std::string& why) {
    return com_error(hresult_invalid_data, "machine folder: " + std::string(name) + ": " + why);
}

ComResult<MachineFile> read_machine_file(std::string_view name, std::uint32_t unavailable, std::string_view message) {
    const auto folder = path_variable(*env(), simulated_windows_variable);
    if (!folder) return std::unexpected(com_error(unavailable, std::string(message)));
    MachineFile file{*folder / name, std::nullopt};
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(file.path, error))) {
        if (error && error != std::errc::no_such_file_or_directory) {
            return std::unexpected(machine_file_error(name, error.message()));
        }
        return file;
    }
    auto content = read_file(file.path);
    if (!content) return std::unexpected(machine_file_error(name, content.error().text));
    file.text = std::move(*content);
    return file;
}

}  // namespace vokta::platform
