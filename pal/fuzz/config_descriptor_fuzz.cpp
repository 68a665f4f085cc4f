// Reads arbitrary bytes as a device's vendor and product ids and its configuration descriptor,
// gives the configuration the shape libusb parses such bytes into (interface descriptors in a row
// with one number are the alternate settings of one interface, endpoint descriptors belong to the
// setting before them, counts agree with their arrays, no more than libusb's 32 interfaces and 32
// endpoints a setting), and checks what the device list and its readers rely on: one entry per
// setting in order, each with exactly its endpoints, their direction from the address and their
// type from the attributes, and a hardware id of the fixed form.
#include <libusb.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "pal/config_descriptor.hpp"
#include "pal/device_identity.hpp"

namespace {

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "config descriptor fuzz: %s\n", what);
        std::abort();
    }
}

constexpr std::size_t kMaxInterfaces = 32;
constexpr std::size_t kMaxEndpoints = 32;

// The parsed configuration and the storage its pointers point into.
struct ParsedConfiguration {
    libusb_config_descriptor config{};
    std::vector<libusb_interface> interfaces;
    std::deque<std::vector<libusb_interface_descriptor>> settings;
    std::deque<std::vector<libusb_endpoint_descriptor>> endpoints;
};

// Walks the descriptors after the configuration's own: each one's length is its first byte, a
// length under 2 or past the end stops the walk, as it stops libusb's.
void parse(std::span<const std::uint8_t> bytes, ParsedConfiguration& out) {
    std::vector<std::vector<libusb_interface_descriptor>> settings;
    std::vector<std::vector<std::vector<libusb_endpoint_descriptor>>> endpoints;
    while (bytes.size() >= 2 && bytes[0] >= 2 && bytes[0] <= bytes.size()) {
        const auto descriptor = bytes.first(bytes[0]);
        bytes = bytes.subspan(descriptor.size());
        if (descriptor[1] == LIBUSB_DT_INTERFACE && descriptor.size() >= LIBUSB_DT_INTERFACE_SIZE) {
            libusb_interface_descriptor setting{};
            setting.bLength = descriptor[0];
            setting.bDescriptorType = descriptor[1];
            setting.bInterfaceNumber = descriptor[2];
            setting.bAlternateSetting = descriptor[3];
            setting.bInterfaceClass = descriptor[5];
            setting.bInterfaceSubClass = descriptor[6];
            setting.bInterfaceProtocol = descriptor[7];
            setting.iInterface = descriptor[8];
            if (settings.empty() || settings.back().front().bInterfaceNumber != setting.bInterfaceNumber) {
                if (settings.size() == kMaxInterfaces) break;
                settings.emplace_back();
                endpoints.emplace_back();
            }
            settings.back().push_back(setting);
            endpoints.back().emplace_back();
        } else if (descriptor[1] == LIBUSB_DT_ENDPOINT && descriptor.size() >= LIBUSB_DT_ENDPOINT_SIZE &&
                   !settings.empty() && endpoints.back().back().size() < kMaxEndpoints) {
            libusb_endpoint_descriptor endpoint{};
            endpoint.bLength = descriptor[0];
            endpoint.bDescriptorType = descriptor[1];
            endpoint.bEndpointAddress = descriptor[2];
            endpoint.bmAttributes = descriptor[3];
            endpoint.wMaxPacketSize = static_cast<std::uint16_t>(descriptor[4] | (descriptor[5] << 8));
            endpoint.bInterval = descriptor[6];
            endpoints.back().back().push_back(endpoint);
        }
    }
    for (std::size_t i = 0; i < settings.size(); ++i) {
        auto& stored = out.settings.emplace_back(std::move(settings[i]));
        for (std::size_t a = 0; a < stored.size(); ++a) {
            auto& list = out.endpoints.emplace_back(std::move(endpoints[i][a]));
            stored[a].bNumEndpoints = static_cast<std::uint8_t>(list.size());
            stored[a].endpoint = list.empty() ? nullptr : list.data();
        }
        out.interfaces.push_back({stored.data(), static_cast<int>(stored.size())});
    }
    out.config.bNumInterfaces = static_cast<std::uint8_t>(out.interfaces.size());
    out.config.interface = out.interfaces.empty() ? nullptr : out.interfaces.data();
}

}  // namespace

// The input: two bytes of vendor id, two of product id, then the configuration descriptor.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4 + LIBUSB_DT_CONFIG_SIZE) return 0;
    const auto vid = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
    const auto pid = static_cast<std::uint16_t>(data[2] | (data[3] << 8));
    const std::span<const std::uint8_t> config(data + 4, size - 4);
    // The configuration's own descriptor first, its total length bounding what follows.
    if (config[0] < LIBUSB_DT_CONFIG_SIZE || config[1] != LIBUSB_DT_CONFIG) return 0;
    const std::size_t total = std::min<std::size_t>(config.size(), config[2] | (config[3] << 8));
    if (total < config[0]) return 0;
    ParsedConfiguration parsed;
    parse(config.subspan(config[0], total - config[0]), parsed);

    const auto interfaces = vokta_pal::interfaces_of_configuration(parsed.config, vid, pid);
    std::size_t index = 0;
    for (const libusb_interface& interface : parsed.interfaces) {
        for (int a = 0; a < interface.num_altsetting; ++a) {
            const libusb_interface_descriptor& setting = interface.altsetting[a];
            require(index < interfaces.size(), "a setting without its entry");
            const vokta_pal::UsbInterfaceInfo& entry = interfaces[index++];
            require(entry.interface_number == setting.bInterfaceNumber &&
                        entry.alt_setting == setting.bAlternateSetting &&
                        entry.interface_class == setting.bInterfaceClass &&
                        entry.subclass == setting.bInterfaceSubClass && entry.protocol == setting.bInterfaceProtocol,
                    "an entry that is not its setting");
            require(entry.hardware_id ==
                        fmt::format("USB\\VID_{:04X}&PID_{:04X}&MI_{:02X}", vid, pid, setting.bInterfaceNumber),
                    "a hardware id of another form");
            require(entry.endpoints.size() == setting.bNumEndpoints, "an entry without exactly its endpoints");
            for (std::size_t e = 0; e < entry.endpoints.size(); ++e) {
                const auto& endpoint = entry.endpoints[e];
                const auto& raw = setting.endpoint[e];
                require(endpoint.address == raw.bEndpointAddress && endpoint.max_packet_size == raw.wMaxPacketSize,
                        "an endpoint that is not its descriptor");
                require((endpoint.direction == vokta_pal::EndpointDirection::In) ==
                            ((raw.bEndpointAddress & 0x80) != 0),
                        "an endpoint direction not from its address");
                require(static_cast<unsigned>(endpoint.transfer_type) == (raw.bmAttributes & 0x03u),
                        "an endpoint type not from its attributes");
            }
        }
    }
    require(index == interfaces.size(), "an entry without its setting");
    (void)vokta_pal::classify_capability(vid, pid, interfaces);
    return 0;
}
