#pragma once
// The present device nodes of every setup class, walked the way Windows' SetupAPI offers them: a
// set opened once, nodes taken by index until ERROR_NO_MORE_ITEMS, and per node its registry
// (SPDRP_*) and unified (DEVPKEY_*) properties as raw bytes and its instance id. Decoding the
// bytes is the caller's business, as it is on Windows. Linux has no such set; there it is
// simulated from a machine folder (machine_folder.hpp) and reported unavailable without one.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vokta::platform {

// The SetupAPI registry properties read from a node, with Windows' numbers.
enum class RegistryProperty : std::uint32_t {
    DeviceDesc = 0x00,
    HardwareId = 0x01,
    CompatibleIds = 0x02,
    Service = 0x04,
    Class = 0x07,
    ClassGuid = 0x08,
    Mfg = 0x0B,
    FriendlyName = 0x0C,
};

// The unified device properties read from a node.
enum class DeviceProperty : std::uint8_t { DriverInfPath, BusReportedDeviceDesc };

inline constexpr std::uint32_t error_no_more_items = 259;

// One node of an open set, as the set's walk handed it out.
struct DeviceNode {
    std::uint32_t index = 0;
};

class DeviceNodeSet {
public:
    virtual ~DeviceNodeSet() = default;

    // The node at `index`, or the Win32 error of taking it (error_no_more_items past the end).
    virtual std::expected<DeviceNode, std::uint32_t> node(std::uint32_t index) const = 0;

    // The property's stored bytes, lent by the set until its next property read (a scan reads
    // thousands and keeps none); nullopt when it is missing, empty or cannot be read.
    virtual std::optional<std::span<const std::uint8_t>> registry_property(DeviceNode node,
                                                                           RegistryProperty property) const = 0;
    virtual std::optional<std::span<const std::uint8_t>> device_property(DeviceNode node,
                                                                         DeviceProperty property) const = 0;

    // Reads the instance id into `buffer` as UTF-16 units with a terminating NUL and gives the
    // units before the NUL; nullopt when it does not fit or cannot be read.
    virtual std::optional<std::size_t> instance_id(DeviceNode node, std::span<char16_t> buffer) const = 0;
};

// Why the set could not be opened: the call's error as an HRESULT and its text as the system
// formats it ("<message> (0x80070005)", or the code alone when the system has no message).
struct DeviceSetupError {
    std::uint32_t hresult = 0;
    std::string text;
};

// Opens the set of all present nodes of all classes.
std::expected<std::unique_ptr<DeviceNodeSet>, DeviceSetupError> open_present_device_nodes();

// The text form of an HRESULT, with the system's message when there is one.
std::string format_hresult(std::uint32_t hresult, const std::optional<std::string>& message);

}  // namespace vokta::platform
