#pragma once
// Builds the machine folder of the simulated Windows facilities: device nodes as Windows reports
// them, an open failure, walk errors at chosen indices, a service that changes from a chosen scan,
// and the programs that run elevated.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/json/value.hpp"
#include "platform/device_nodes/node_list.hpp"

namespace vokta::testing {

struct NodeSpec {
    std::optional<std::string> instance_id{};
    // Keyed by the SPDRP_* and DEVPKEY_* names; a text, an array of texts or {"hex": ...}.
    std::map<std::string, json::Value> registry{};
    std::map<std::string, json::Value> device{};
    std::optional<platform::ServiceChange> service_change{};
};

class MachineBuilder {
public:
    MachineBuilder& node(NodeSpec spec);
    MachineBuilder& nodes(const std::vector<NodeSpec>& specs);
    // The walk fails at the next index with this Win32 error.
    MachineBuilder& enum_error(std::uint32_t win32_error);
    MachineBuilder& open_error(std::string hresult, std::optional<std::string> message);
    MachineBuilder& elevated(std::string program);
    // One more file of the machine folder, written as given (firewall_machine.hpp builds some).
    MachineBuilder& file(std::string name, std::string text);

    std::string device_nodes_text() const;
    std::string elevation_text() const;
    // Both files into `folder`, which VOKTA_SIMULATED_WINDOWS then names.
    void write(const std::filesystem::path& folder) const;
    // The nodes as the simulation reads them, for a set held in memory.
    std::vector<platform::ListedNode> listed_nodes() const;

private:
    json::Value nodes_ = json::Value::array();
    std::optional<json::Value> open_error_;
    std::vector<std::string> elevated_;
    std::map<std::string, std::string> files_;
};

namespace fixtures {

inline constexpr std::string_view phone_parent_id = "USB\\VID_18D1&PID_4EE7\\0A1B2C3D4E5F";
inline constexpr std::string_view phone_mtp_id = "USB\\VID_18D1&PID_4EE7&MI_00\\6&2C9E3F1&0&0000";
inline constexpr std::string_view phone_adb_id = "USB\\VID_18D1&PID_4EE7&MI_01\\6&2C9E3F1&0&0001";

// Parent (usbccgp, REV_0440), MTP interface MI_00 and ADB interface MI_01, in that order.
std::vector<NodeSpec> composite_phone();
// A USB-serial board without interfaces: class 02 in its compatible ids, service usbser.
NodeSpec single_function_device();
NodeSpec hub();
// An interface of a composite keyboard (MI_00, class 03).
NodeSpec hid_keyboard();
// A device-level node whose compatible ids carry no Class_ token.
NodeSpec node_without_class();
// A PCI controller and the HID child of the keyboard: neither begins with USB\.
std::vector<NodeSpec> non_usb_nodes();
// An interface node with the given compatible ids and service.
NodeSpec interface_with(std::string mi, std::vector<std::string> compatible_ids, std::optional<std::string> service);

}  // namespace fixtures
}  // namespace vokta::testing
