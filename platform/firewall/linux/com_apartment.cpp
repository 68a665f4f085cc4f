// Linux has no COM. This simulates entering the multithreaded apartment from the machine
// folder's com.json (machine_files.hpp), which can make it fail; without the folder it fails.
#include "platform/firewall/com.hpp"
#include "platform/firewall/linux/machine_file.hpp"
#include "platform/firewall/machine_files.hpp"

namespace vokta::platform {
namespace {

constexpr std::uint32_t hresult_not_implemented = 0x80004001;  // E_NOTIMPL

class SimulatedApartment final : public ComApartment {};

}  // namespace

ComResult<std::unique_ptr<ComApartment>> enter_multithreaded_apartment() {
    auto file = read_machine_file(com_file, hresult_not_implemented, "COM is not available on this system");
    if (!file) return std::unexpected(std::move(file.error()));
    if (file->text) {
        auto com = parse_machine_com(*file->text);
        if (!com) return std::unexpected(machine_file_error(com_file, com.error()));
        if (com->init_error) return std::unexpected(std::move(*com->init_error));
    }
    return std::make_unique<SimulatedApartment>();
}

}  // namespace vokta::platform
