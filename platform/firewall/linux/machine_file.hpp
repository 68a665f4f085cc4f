#pragma once
// Reading one file of the simulated machine folder for the COM-based facilities.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/firewall/com.hpp"

namespace vokta::platform {

inline constexpr std::uint32_t hresult_invalid_data = 0x8007000D;  // from ERROR_INVALID_DATA
inline constexpr std::uint32_t hresult_fail = 0x80004005;          // E_FAIL
// What creating the object of a COM class that is not there fails with.
inline constexpr std::uint32_t hresult_class_not_registered = 0x80040154;  // REGDB_E_CLASSNOTREG

struct MachineFile {
    std::filesystem::path path;
    // nullopt: the file is missing, and the facility has its plain default.
    std::optional<std::string> text;
};

// The file of that name in the machine folder. Without the folder, the facility is unavailable:
// `unavailable` with its message; an unreadable file: an invalid-data error naming it.
ComResult<MachineFile> read_machine_file(std::string_view name, std::uint32_t unavailable, std::string_view message);

// The error of a machine file whose content does not read.
ComError machine_file_error(std::string_view name, const std::string& why);

}  // namespace vokta::platform
