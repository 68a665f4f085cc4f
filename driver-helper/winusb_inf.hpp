#pragma once
// The one-interface WinUSB INF that `bind` installs when it is given no package: the default
// per-instance scratch folder it lands in, the check of the hardware id it targets and of the
// texts it carries, and the file itself (61 lines, LF, no byte-order mark).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "driver-helper/helper_error.hpp"
#include "driver-helper/install_files.hpp"
#include "platform/private_folder.hpp"
#include "platform/random.hpp"

namespace vokta::driver_helper::bind {

struct GeneratedInf {
    std::filesystem::path inf_path;
    std::string file_name;
    std::string interface_guid;  // braced
    WrittenFile written;
};

// Local application data (else the temporary folder) + "Vokta/driver-helper/scratch/<instance id>",
// every level made or checked as the helper's own.
HelperResult<platform::OwnFolder> scratch_dir(std::string_view instance_id);

// USB\VID_xxxx&PID_yyyy or USB\VID_xxxx&PID_yyyy&MI_zz, prefixes all upper or all lower case.
HelperResult<void> check_hardware_id(std::string_view hardware_id);

// A text written between the quotes of an INF line: no line break, quote, percent sign or
// other control character, so that it cannot change the file's structure.
HelperResult<void> check_inf_value(std::string_view option, std::string_view value);

// The given GUID trimmed and braced, which must then read {8-4-4-4-12 hex digits}; absent: a
// fresh lower-case version 4 GUID from `random`.
HelperResult<std::string> interface_guid(const std::optional<std::string>& given, platform::RandomSource& random);

// "vokta_winusb_" + the id with every "\" and "&" as "_" + ".inf".
std::string inf_file_name(std::string_view hardware_id);

// The INF's whole text.
std::string inf_text(std::string_view hardware_id, std::string_view interface_guid, std::string_view manufacturer,
                     std::string_view product);

// Writes the INF into `scratch`, replacing an earlier one of the same name.
HelperResult<GeneratedInf> generate_inf(const platform::OwnFolder& scratch, std::string_view hardware_id,
                                        std::string_view manufacturer, std::string_view product,
                                        const std::optional<std::string>& guid, platform::RandomSource& random);

}  // namespace vokta::driver_helper::bind
