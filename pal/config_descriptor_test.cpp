#include "pal/config_descriptor.hpp"

#include <libusb.h>

#include <gtest/gtest.h>

#include <array>

namespace vokta_pal {
namespace {

libusb_endpoint_descriptor endpoint(std::uint8_t address, std::uint8_t attributes, std::uint16_t packet) {
    libusb_endpoint_descriptor out{};
    out.bEndpointAddress = address;
    out.bmAttributes = attributes;
    out.wMaxPacketSize = packet;
    return out;
}

libusb_interface_descriptor setting(std::uint8_t number, std::uint8_t alternate, std::uint8_t interface_class,
                                    std::span<const libusb_endpoint_descriptor> endpoints) {
    libusb_interface_descriptor out{};
    out.bInterfaceNumber = number;
    out.bAlternateSetting = alternate;
    out.bInterfaceClass = interface_class;
    out.bInterfaceSubClass = 0x42;
    out.bInterfaceProtocol = 0x01;
    out.bNumEndpoints = static_cast<std::uint8_t>(endpoints.size());
    out.endpoint = endpoints.empty() ? nullptr : endpoints.data();
    return out;
}

// An ADB-like interface with a bulk pair, a second interface with an idle alternate setting and
// one carrying an interrupt and an isochronous endpoint (the attributes' upper bits set, as a
// synchronisation type sets them), and an interface libusb reports without settings.
TEST(ConfigDescriptor, EachSettingIsOneEntryInOrderWithItsEndpoints) {
    const std::array bulk = {endpoint(0x81, 0x02, 512), endpoint(0x01, 0x02, 512)};
    const std::array mixed = {endpoint(0x83, 0x03, 8), endpoint(0x04, 0x0D, 1023)};
    const std::array first = {setting(0, 0, 0xFF, bulk)};
    const std::array second = {setting(2, 0, 0x01, {}), setting(2, 1, 0x01, mixed)};
    const std::array interfaces = {libusb_interface{first.data(), 1}, libusb_interface{second.data(), 2},
                                   libusb_interface{nullptr, 0}};
    libusb_config_descriptor config{};
    config.bNumInterfaces = interfaces.size();
    config.interface = interfaces.data();

    const auto listed = interfaces_of_configuration(config, 0x18D1, 0x4EE7);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0], (UsbInterfaceInfo{0,
                                           0,
                                           0xFF,
                                           0x42,
                                           0x01,
                                           "USB\\VID_18D1&PID_4EE7&MI_00",
                                           std::nullopt,
                                           {{0x81, EndpointDirection::In, TransferType::Bulk, 512},
                                            {0x01, EndpointDirection::Out, TransferType::Bulk, 512}}}));
    EXPECT_EQ(listed[1], (UsbInterfaceInfo{2, 0, 0x01, 0x42, 0x01, "USB\\VID_18D1&PID_4EE7&MI_02", std::nullopt, {}}));
    EXPECT_EQ(listed[2].endpoints,
              (std::vector<UsbEndpointInfo>{{0x83, EndpointDirection::In, TransferType::Interrupt, 8},
                                            {0x04, EndpointDirection::Out, TransferType::Isochronous, 1023}}));
}

TEST(ConfigDescriptor, AConfigurationWithoutInterfacesHasNoEntries) {
    libusb_config_descriptor config{};
    EXPECT_TRUE(interfaces_of_configuration(config, 0x18D1, 0x4EE7).empty());
    config.bNumInterfaces = 2;  // counted, but no array parsed
    EXPECT_TRUE(interfaces_of_configuration(config, 0x18D1, 0x4EE7).empty());
}

}  // namespace
}  // namespace vokta_pal
