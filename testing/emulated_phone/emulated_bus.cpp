#include "testing/emulated_phone/emulated_bus.hpp"

#include <fmt/format.h>

#include "testing/emulated_phone/phone_descriptors.hpp"

namespace vokta::testing::emulated_phone {

Bus& bus() {
    static Bus shared;
    return shared;
}

std::string usb_device_record(const UsbDeviceRecord& d) {
    const std::string node = fmt::format("bus/usb/{:03}/{:03}", kBus, d.address);
    std::string record = fmt::format("P: {}\nN: {}\n", d.syspath.substr(4), node);
    record += fmt::format("E: DEVNAME=/dev/{}\nE: DEVTYPE=usb_device\nE: SUBSYSTEM=usb\n", node);
    record += fmt::format("E: BUSNUM={:03}\nE: DEVNUM={:03}\nE: PRODUCT={:x}/{:x}/{:x}\n", kBus, d.address, d.vid,
                          d.pid, d.bcd_device);
    record += fmt::format("A: busnum={}\nA: devnum={}\n", escape_text(std::to_string(kBus)),
                          escape_text(std::to_string(d.address)));
    record += fmt::format("A: speed={}\nA: bConfigurationValue={}\n", escape_text("480"), escape_text("1"));
    record += fmt::format("A: idVendor={}\nA: idProduct={}\n", escape_text(fmt::format("{:04x}", d.vid)),
                          escape_text(fmt::format("{:04x}", d.pid)));
    record += fmt::format("A: manufacturer={}\nA: product={}\n", escape_text(d.manufacturer), escape_text(d.product));
    if (d.serial) record += fmt::format("A: serial={}\n", escape_text(*d.serial));
    record += "H: descriptors=" + descriptor_hex(d.descriptors) + "\n";
    return record;
}

}  // namespace vokta::testing::emulated_phone
