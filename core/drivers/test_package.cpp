#include "core/drivers/test_package.hpp"

namespace vokta::core::drivers::testing {

std::string inf_text(const std::string& hardware_id, bool with_guid) {
    std::string out =
        "[Version]\r\nSignature=\"$Windows NT$\"\r\nCatalogFile=vokta_temp_driver.cat\r\n"
        "[Devices.NTamd64]\r\n%DeviceName%=USB_Install, " +
        hardware_id + "\r\n[Dev_AddReg]\r\n";
    if (with_guid) {
        out += "HKR,,DeviceInterfaceGUIDs,0x10000,\"{9d7debbc-c85d-11d1-9eb4-006008c3a19a}\"\r\n";
    }
    return out;
}

}  // namespace vokta::core::drivers::testing
