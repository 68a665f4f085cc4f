#include "testing/emulated_phone/phone_descriptors.hpp"

#include <fmt/format.h>

namespace vokta::testing::emulated_phone {
namespace {

struct InterfaceShape {
    std::uint8_t cls;
    std::uint8_t subclass;
    std::uint8_t protocol;
};

void put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

std::vector<std::uint8_t> descriptors(std::uint16_t vid, std::uint16_t pid, std::uint16_t bcd, bool has_serial,
                                      const std::vector<InterfaceShape>& shapes) {
    std::vector<std::uint8_t> out = {18, 1, 0x00, 0x02, 0, 0, 0, 64};
    put16(out, vid);
    put16(out, pid);
    put16(out, bcd);
    out.push_back(1);                         // iManufacturer
    out.push_back(2);                         // iProduct
    out.push_back(has_serial ? 3 : 0);        // iSerialNumber
    out.push_back(1);                         // bNumConfigurations

    const std::uint16_t total = static_cast<std::uint16_t>(9 + shapes.size() * (9 + 2 * 7));
    out.insert(out.end(), {9, 2});
    put16(out, total);
    out.insert(out.end(), {static_cast<std::uint8_t>(shapes.size()), 1, 0, 0xC0, 0xFA});
    std::uint8_t number = 0;
    for (const InterfaceShape& shape : shapes) {
        out.insert(out.end(), {9, 4, number, 0, 2, shape.cls, shape.subclass, shape.protocol, 0});
        const auto endpoint = static_cast<std::uint8_t>(number + 1);
        out.insert(out.end(), {7, 5, static_cast<std::uint8_t>(0x80 | endpoint), 2, 0x00, 0x02, 0});
        out.insert(out.end(), {7, 5, endpoint, 2, 0x00, 0x02, 0});
        ++number;
    }
    return out;
}

}  // namespace

std::vector<std::uint8_t> phone_descriptors(std::uint16_t vid, std::uint16_t pid, std::uint16_t bcd_device,
                                            bool has_serial) {
    return descriptors(vid, pid, bcd_device, has_serial, {{0x06, 0x01, 0x01}, {0xFF, 0x42, 0x01}});
}

std::vector<std::uint8_t> accessory_descriptors(std::uint16_t bcd_device, bool has_serial) {
    return descriptors(0x18D1, 0x2D01, bcd_device, has_serial, {{0xFF, 0xFF, 0x00}, {0xFF, 0x42, 0x01}});
}

std::vector<std::uint8_t> serial_adapter_descriptors(std::uint16_t vid, std::uint16_t pid, std::uint16_t bcd_device) {
    return descriptors(vid, pid, bcd_device, false, {{0xFF, 0x01, 0x02}});
}

std::string descriptor_hex(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    for (const std::uint8_t byte : bytes) out += fmt::format("{:02x}", byte);
    return out;
}

}  // namespace vokta::testing::emulated_phone
