#include "pal/libusb_backend.hpp"

#include <libusb.h>

#include <array>
#include <limits>
#include <mutex>
#include <utility>

#include "common/log/log.hpp"
#include "pal/config_descriptor.hpp"
#include "pal/device_identity.hpp"
#include "pal/device_names.hpp"
#include "pal/device_strings.hpp"
#include "pal/listing_gaps.hpp"
#include "pal/string_descriptor.hpp"
#include "platform/usb_device_properties.hpp"

namespace vokta_pal {
namespace {

constexpr unsigned kLanguageListTimeoutMs = 50;
constexpr unsigned kStringTimeoutMs = 80;
constexpr int kMaxStringDescriptor = 255;

struct Context {
    libusb_context* context = nullptr;
    int init_code = 0;
};

// One context for the process, never torn down: other threads may still use it at exit.
const Context& process_context() {
    static Context shared;
    static std::once_flag once;
    std::call_once(once, [] { shared.init_code = libusb_init(&shared.context); });
    return shared;
}

class DeviceList {
public:
    explicit DeviceList(libusb_context* context) : count_(libusb_get_device_list(context, &devices_)) {}
    ~DeviceList() {
        if (count_ >= 0) libusb_free_device_list(devices_, 1);
    }
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;

    // The libusb error code when the list could not be read.
    std::optional<int> error() const {
        return count_ < 0 ? std::optional<int>(static_cast<int>(count_)) : std::nullopt;
    }
    std::span<libusb_device* const> devices() const {
        return count_ > 0 ? std::span<libusb_device* const>(devices_, static_cast<std::size_t>(count_))
                          : std::span<libusb_device* const>();
    }

private:
    libusb_device** devices_ = nullptr;
    ssize_t count_ = 0;
};

std::vector<std::uint8_t> ports_of(libusb_device* device) {
    std::array<std::uint8_t, kMaxPortChain> ports{};
    const int count = libusb_get_port_numbers(device, ports.data(), static_cast<int>(ports.size()));
    return {ports.begin(), ports.begin() + (count > 0 ? count : 0)};
}

std::string platform_id_of(libusb_device* device) {
    return format_platform_id(libusb_get_bus_number(device), libusb_get_device_address(device), ports_of(device));
}

PluggedDevice plugged_device_of(libusb_device* device, const libusb_device_descriptor& descriptor) {
    return {libusb_get_bus_number(device), libusb_get_device_address(device), ports_of(device), descriptor.idVendor,
            descriptor.idProduct};
}

std::vector<UsbInterfaceInfo> interfaces_of(libusb_device* device, std::uint16_t vid, std::uint16_t pid) {
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(device, &config) != 0 || config == nullptr) return {};
    auto out = interfaces_of_configuration(*config, vid, pid);
    libusb_free_config_descriptor(config);
    return out;
}

// GET_DESCRIPTOR(string) with a bounded wait; the library's own helper waits a full second.
std::optional<std::vector<std::uint8_t>> read_string_bytes(libusb_device_handle* handle, std::uint8_t index,
                                                           std::uint16_t language, unsigned timeout_ms) {
    std::vector<std::uint8_t> buffer(kMaxStringDescriptor, 0);
    const int read = libusb_control_transfer(handle, LIBUSB_ENDPOINT_IN, LIBUSB_REQUEST_GET_DESCRIPTOR,
                                             static_cast<std::uint16_t>((LIBUSB_DT_STRING << 8) | index), language,
                                             buffer.data(), static_cast<std::uint16_t>(buffer.size()), timeout_ms);
    if (read < 0) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(read));
    return buffer;
}

DeviceStrings strings_of(libusb_device* device, const libusb_device_descriptor& descriptor) {
    DeviceStrings out;
    libusb_device_handle* handle = nullptr;
    out.open_code = libusb_open(device, &handle);
    if (out.open_code == 0 && handle == nullptr) out.open_code = LIBUSB_ERROR_OTHER;
    if (out.open_code != 0) return out;
    const auto languages = read_string_bytes(handle, 0, 0, kLanguageListTimeoutMs);
    const std::vector<std::uint16_t> ids = languages ? decode_language_ids(*languages) : std::vector<std::uint16_t>{};
    const bool names_strings = descriptor.iManufacturer != 0 || descriptor.iProduct != 0 ||
                               descriptor.iSerialNumber != 0;
    out.complete = !ids.empty() || !names_strings;
    if (!ids.empty()) {
        const std::uint16_t language = ids.front();
        const auto read = [&](std::uint8_t index) -> std::optional<std::string> {
            if (index == 0) return std::nullopt;
            const auto bytes = read_string_bytes(handle, index, language, kStringTimeoutMs);
            auto text = bytes ? decode_string_descriptor(*bytes) : std::nullopt;
            if (!text) out.complete = false;
            return text;
        };
        out.manufacturer = read(descriptor.iManufacturer);
        out.product = read(descriptor.iProduct);
        out.serial = read(descriptor.iSerialNumber);
    }
    libusb_close(handle);
    return out;
}

class LibusbDeviceHandle final : public UsbDeviceHandle {
public:
    LibusbDeviceHandle(libusb_device_handle* handle, std::string platform_id)
        : handle_(handle), platform_id_(std::move(platform_id)) {}
    ~LibusbDeviceHandle() override { libusb_close(handle_); }
    LibusbDeviceHandle(const LibusbDeviceHandle&) = delete;
    LibusbDeviceHandle& operator=(const LibusbDeviceHandle&) = delete;

    const std::string& platform_id() const noexcept override { return platform_id_; }

    std::expected<Bytes, UsbError> control_transfer(UsbControlRequest request) override {
        const std::uint8_t type = request_type_byte(request);
        if (request.direction == UsbDirection::In) {
            Bytes buffer(request.length, 0);
            const int read = libusb_control_transfer(handle_, type, request.request, request.value, request.index,
                                                     buffer.data(), request.length, request.timeout_ms);
            if (read < 0) return std::unexpected(usb_error_from_libusb(read));
            buffer.resize(std::min<std::size_t>(static_cast<std::size_t>(read), request.length));
            return buffer;
        }
        // The setup packet's wLength is 16 bits wide; longer data cannot be sent.
        if (request.data.size() > std::numeric_limits<std::uint16_t>::max()) {
            return std::unexpected(usb_error_from_libusb(LIBUSB_ERROR_INVALID_PARAM));
        }
        const int written = libusb_control_transfer(handle_, type, request.request, request.value, request.index,
                                                    request.data.data(),
                                                    static_cast<std::uint16_t>(request.data.size()),
                                                    request.timeout_ms);
        if (written < 0) return std::unexpected(usb_error_from_libusb(written));
        VOKTA_LOG_TRACE("vokta-pal", "control out wrote " + std::to_string(written) + " bytes");
        return Bytes{};
    }

private:
    libusb_device_handle* handle_;
    std::string platform_id_;
};

class LibusbBackend final : public UsbBackend {
public:
    std::expected<std::vector<UsbDeviceInfo>, UsbError> enumerate() override {
        auto listing = enumerate_with_gaps();
        if (!listing) return std::unexpected(std::move(listing.error()));
        return std::move(listing->devices);
    }

    std::expected<UsbListing, UsbError> enumerate_with_gaps() override {
        const Context& context = process_context();
        if (context.init_code != 0) return std::unexpected(usb_error_from_libusb(context.init_code));
        const DeviceList list(context.context);
        if (const auto code = list.error()) return std::unexpected(usb_error_from_libusb(*code));

        const auto properties = vokta::platform::system_usb_device_properties();
        // The system's names are read only when a device lacks its own.
        std::optional<DeviceNameTable> names;
        ListingGaps gaps;
        std::vector<UsbDeviceInfo> out;
        std::vector<PluggedDevice> listed;
        for (libusb_device* device : list.devices()) {
            UsbDeviceInfo info;
            info.platform_id = platform_id_of(device);
            libusb_device_descriptor descriptor{};
            if (libusb_get_device_descriptor(device, &descriptor) != 0) continue;
            info.vid = descriptor.idVendor;
            info.pid = descriptor.idProduct;
            info.bcd_device = bcd_device_value(descriptor.bcdDevice);
            info.interfaces = interfaces_of(device, info.vid, info.pid);
            info.capability = classify_capability(info.vid, info.pid, info.interfaces);
            listed.push_back(plugged_device_of(device, descriptor));
            DeviceStrings strings = strings_.strings(listed.back(), [&] { return strings_of(device, descriptor); });
            if (strings.open_code != 0) ++gaps.unopened[std::string(libusb_error_name(strings.open_code))];
            info.manufacturer = std::move(strings.manufacturer);
            info.product = std::move(strings.product);
            info.serial = std::move(strings.serial);
            if (!info.product) {
                if (!names) names = windows_device_names(*properties);
                info.product = lookup_windows_name(*names, info.vid, info.pid, info.serial);
            }
            info.id = {info.vid, info.pid, info.platform_id, info.serial};
            out.push_back(std::move(info));
        }
        strings_.keep_only(listed);
        gaps.listed = out.size();
        if (out.empty()) gaps.folder_problems = properties->folder_problems();
        gap_log_.report(gaps);
        return UsbListing{std::move(out), std::move(gaps)};
    }

    std::expected<std::unique_ptr<UsbDeviceHandle>, UsbOpenError> open(const UsbDeviceId& id) override {
        const Context& context = process_context();
        if (context.init_code != 0) {
            return std::unexpected(gone(id, "enumerate failed: " + std::string(libusb_error_name(context.init_code))));
        }
        const DeviceList list(context.context);
        if (const auto code = list.error()) {
            return std::unexpected(gone(id, "enumerate failed: " + std::string(libusb_error_name(*code))));
        }
        for (libusb_device* device : list.devices()) {
            const std::string platform_id = platform_id_of(device);
            libusb_device_descriptor descriptor{};
            if (libusb_get_device_descriptor(device, &descriptor) != 0) continue;
            if (descriptor.idVendor != id.vid || descriptor.idProduct != id.pid || platform_id != id.platform_id) {
                continue;
            }
            libusb_device_handle* handle = nullptr;
            const int code = libusb_open(device, &handle);
            if (code != 0 || handle == nullptr) {
                return std::unexpected(open_error_from_libusb(code, id.platform_id));
            }
            return std::make_unique<LibusbDeviceHandle>(handle, platform_id);
        }
        return std::unexpected(gone(id, "device no longer present"));
    }

private:
    ListingGapLog gap_log_;
    DeviceStringCache strings_;

    static UsbOpenError gone(const UsbDeviceId& id, std::string message) {
        return {UsbOpenErrorKind::DeviceGone, id.platform_id, std::move(message), std::nullopt};
    }
};

}  // namespace

std::shared_ptr<UsbBackend> libusb_backend() { return std::make_shared<LibusbBackend>(); }

}  // namespace vokta_pal
