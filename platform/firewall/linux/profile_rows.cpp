// Linux has no WMI. This simulates the firewall profile rows from the machine folder's
// profiles_wmi.json (machine_files.hpp); without the folder the locator cannot be created.
#include "platform/firewall/linux/machine_file.hpp"
#include "platform/firewall/machine_files.hpp"
#include "platform/firewall/profile_rows.hpp"

namespace vokta::platform {

std::expected<std::vector<ProfileRow>, ProfileQueryError> firewall_profile_rows() {
    auto file = read_machine_file(profiles_wmi_file, hresult_class_not_registered,
                                  "WMI is not available on this system");
    if (!file) return std::unexpected(ProfileQueryError{ProfileQueryStep::Locator, std::move(file.error())});
    MachineProfileRows machine = default_profile_rows();
    if (file->text) {
        auto parsed = parse_machine_profile_rows(*file->text);
        if (!parsed) {
            return std::unexpected(
                ProfileQueryError{ProfileQueryStep::Connect, machine_file_error(profiles_wmi_file, parsed.error())});
        }
        machine = std::move(*parsed);
    }
    if (machine.error) return std::unexpected(std::move(*machine.error));
    return std::move(machine.rows);
}

}  // namespace vokta::platform
