#include "testing/simulated_windows/machine_builder.hpp"

#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/device_nodes/machine_folder.hpp"

namespace vokta::testing {

MachineBuilder& MachineBuilder::node(NodeSpec spec) {
    json::Value node = json::Value::object();
    if (spec.instance_id) node["instance_id"] = *spec.instance_id;
    json::Value registry = json::Value::object();
    for (auto& [name, value] : spec.registry) registry[name] = value;
    node["registry"] = std::move(registry);
    json::Value device = json::Value::object();
    for (auto& [name, value] : spec.device) device[name] = value;
    node["device"] = std::move(device);
    if (spec.service_change) {
        json::Value change = json::Value::object();
        change["scan"] = spec.service_change->from_scan;
        if (spec.service_change->service) change["service"] = *spec.service_change->service;
        node["service_from_scan"] = std::move(change);
    }
    nodes_.push_back(std::move(node));
    return *this;
}

MachineBuilder& MachineBuilder::nodes(const std::vector<NodeSpec>& specs) {
    for (const NodeSpec& spec : specs) node(spec);
    return *this;
}

MachineBuilder& MachineBuilder::enum_error(std::uint32_t win32_error) {
    json::Value node = json::Value::object();
    node["enum_error"] = win32_error;
    nodes_.push_back(std::move(node));
    return *this;
}

MachineBuilder& MachineBuilder::open_error(std::string hresult, std::optional<std::string> message) {
    json::Value error = json::Value::object();
    error["hresult"] = std::move(hresult);
    if (message) error["message"] = std::move(*message);
    open_error_ = std::move(error);
    return *this;
}

MachineBuilder& MachineBuilder::elevated(std::string program) {
    elevated_.push_back(std::move(program));
    return *this;
}

MachineBuilder& MachineBuilder::file(std::string name, std::string text) {
    files_.insert_or_assign(std::move(name), std::move(text));
    return *this;
}

std::string MachineBuilder::device_nodes_text() const {
    json::Value file = json::Value::object();
    if (open_error_) file["open_error"] = *open_error_;
    file["nodes"] = nodes_;
    return json::to_string(file);
}

std::string MachineBuilder::elevation_text() const {
    json::Value file = json::Value::object();
    file["elevated"] = elevated_;
    return json::to_string(file);
}

void MachineBuilder::write(const std::filesystem::path& folder) const {
    std::filesystem::create_directories(folder);
    std::ofstream(folder / platform::device_nodes_file, std::ios::binary) << device_nodes_text();
    std::ofstream(folder / platform::elevation_file, std::ios::binary) << elevation_text();
    for (const auto& [name, text] : files_) std::ofstream(folder / name, std::ios::binary) << text;
}

std::vector<platform::ListedNode> MachineBuilder::listed_nodes() const {
    auto machine = platform::parse_machine_nodes(device_nodes_text());
    if (!machine) throw std::runtime_error("machine builder wrote an unreadable file: " + machine.error());
    return std::move(machine->nodes);
}

}  // namespace vokta::testing
