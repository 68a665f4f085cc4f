// Linux has no COM. This simulates the apartment start from the machine folder's com.json and
// records each call in its com_calls.log; without the folder COM is absent.
#include "platform/network_list/com_apartment.hpp"

#include <fstream>
#include <system_error>

#include "platform/atomic_file.hpp"
#include "platform/device_nodes/machine_folder.hpp"
#include "platform/environment.hpp"
#include "platform/installed_file.hpp"
#include "platform/network_list/machine_files.hpp"

namespace vokta::platform {
namespace {

constexpr std::uint32_t hresult_e_unexpected = 0x8000FFFF;

void record_call(const std::filesystem::path& folder, std::string_view call) {
    std::ofstream log(folder / com_calls_file, std::ios::app | std::ios::binary);
    log << call << '\n';
}

}  // namespace

std::optional<std::uint32_t> co_initialize_multithreaded() {
    const auto folder = path_variable(*env(), simulated_windows_variable);
    if (!folder) return std::nullopt;
    record_call(*folder, "CoInitializeEx");
    std::error_code error;
    if (!std::filesystem::exists(*folder / com_file, error)) return hresult_s_ok;
    const auto content = read_file(*folder / com_file);
    if (!content) return hresult_e_unexpected;
    const auto hresult = parse_com_file(*content);
    return hresult ? *hresult : hresult_e_unexpected;
}

void co_uninitialize() {
    if (const auto folder = path_variable(*env(), simulated_windows_variable)) record_call(*folder, "CoUninitialize");
}

}  // namespace vokta::platform
