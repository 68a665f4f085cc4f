#include "platform/device_nodes/machine_folder.hpp"

#include <charconv>
#include <map>

#include "common/hex.hpp"
#include "common/json/decode.hpp"

namespace {

struct OpenErrorFile {
    std::string hresult;
    std::optional<std::string> message;
};

struct ServiceChangeFile {
    std::uint32_t scan = 1;
    std::optional<std::string> service;
};

struct NodeFile {
    std::optional<std::uint32_t> enum_error;
    std::optional<std::string> instance_id;
    std::map<std::string, vokta::json::Value> registry;
    std::map<std::string, vokta::json::Value> device;
    std::optional<ServiceChangeFile> service_from_scan;
};

struct MachineFile {
    std::optional<OpenErrorFile> open_error;
    std::vector<NodeFile> nodes;
};

struct ElevationFile {
    std::vector<std::string> elevated;
};

}  // namespace

template <>
struct vokta::json::Record<OpenErrorFile> {
    static constexpr std::string_view name = "OpenError";
    static constexpr auto fields = std::tuple{field("hresult", &OpenErrorFile::hresult),
                                              field("message", &OpenErrorFile::message)};
    static constexpr bool deny_unknown_fields = true;
};

template <>
struct vokta::json::Record<ServiceChangeFile> {
    static constexpr std::string_view name = "ServiceChange";
    static constexpr auto fields = std::tuple{field("scan", &ServiceChangeFile::scan),
                                              field("service", &ServiceChangeFile::service)};
    static constexpr bool deny_unknown_fields = true;
};

template <>
struct vokta::json::Record<NodeFile> {
    static constexpr std::string_view name = "Node";
    static constexpr auto fields = std::tuple{
        field("enum_error", &NodeFile::enum_error),
        field("instance_id", &NodeFile::instance_id),
        field("registry", &NodeFile::registry).with_default(),
        field("device", &NodeFile::device).with_default(),
        field("service_from_scan", &NodeFile::service_from_scan),
    };
    static constexpr bool deny_unknown_fields = true;
};

template <>
struct vokta::json::Record<MachineFile> {
    static constexpr std::string_view name = "Machine";
    static constexpr auto fields = std::tuple{field("open_error", &MachineFile::open_error),
                                              field("nodes", &MachineFile::nodes).with_default()};
    static constexpr bool deny_unknown_fields = true;
};

template <>
struct vokta::json::Record<ElevationFile> {
    static constexpr std::string_view name = "Elevation";
    static constexpr auto fields = std::tuple{field("elevated", &ElevationFile::elevated)};
    static constexpr bool deny_unknown_fields = true;
};

namespace vokta::platform {
namespace {

const std::map<std::string, RegistryProperty, std::less<>>& registry_names() {
    static const std::map<std::string, RegistryProperty, std::less<>> names{
        {"SPDRP_DEVICEDESC", RegistryProperty::DeviceDesc},
        {"SPDRP_HARDWAREID", RegistryProperty::HardwareId},
        {"SPDRP_COMPATIBLEIDS", RegistryProperty::CompatibleIds},
        {"SPDRP_SERVICE", RegistryProperty::Service},
        {"SPDRP_CLASS", RegistryProperty::Class},
        {"SPDRP_CLASSGUID", RegistryProperty::ClassGuid},
        {"SPDRP_MFG", RegistryProperty::Mfg},
        {"SPDRP_FRIENDLYNAME", RegistryProperty::FriendlyName},
    };
    return names;
}

const std::map<std::string, DeviceProperty, std::less<>>& device_names() {
    static const std::map<std::string, DeviceProperty, std::less<>> names{
        {"DEVPKEY_Device_DriverInfPath", DeviceProperty::DriverInfPath},
        {"DEVPKEY_Device_BusReportedDeviceDesc", DeviceProperty::BusReportedDeviceDesc},
    };
    return names;
}

std::expected<std::vector<std::uint8_t>, std::string> stored_bytes(const std::string& name, const json::Value& value) {
    if (value.is_string()) return stored_string(value.get<std::string>());
    if (value.is_array()) {
        std::vector<std::string> texts;
        for (const json::Value& element : value) {
            if (!element.is_string()) return std::unexpected(name + ": a multi-string holds only texts");
            texts.push_back(element.get<std::string>());
        }
        return stored_multi_string(texts);
    }
    if (value.is_object() && value.size() == 1 && value.contains("hex") && value["hex"].is_string()) {
        auto bytes = common::hex_decode(value["hex"].get<std::string>());
        if (!bytes) return std::unexpected(name + ": the hex text does not read");
        return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
    }
    return std::unexpected(name + ": expected a text, an array of texts or {\"hex\": text}");
}

template <class Key>
std::expected<std::map<Key, std::vector<std::uint8_t>>, std::string> properties(
    const std::map<std::string, json::Value>& given, const std::map<std::string, Key, std::less<>>& names) {
    std::map<Key, std::vector<std::uint8_t>> out;
    for (const auto& [name, value] : given) {
        const auto key = names.find(name);
        if (key == names.end()) return std::unexpected("unknown property " + name);
        auto bytes = stored_bytes(name, value);
        if (!bytes) return std::unexpected(bytes.error());
        out.emplace(key->second, std::move(*bytes));
    }
    return out;
}

}  // namespace

std::optional<std::uint32_t> parse_hresult_text(std::string_view text) {
    if (text.size() != 10 || !text.starts_with("0x")) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data() + 2, text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::expected<MachineNodes, std::string> parse_machine_nodes(std::string_view text) {
    auto file = json::decode_text<MachineFile>(text);
    if (!file) return std::unexpected(file.error().to_string());
    MachineNodes out;
    if (file->open_error) {
        const auto hresult = parse_hresult_text(file->open_error->hresult);
        if (!hresult) return std::unexpected("open_error: hresult is not 0x and eight hex digits");
        out.open_error = DeviceSetupError{*hresult, format_hresult(*hresult, file->open_error->message)};
    }
    for (NodeFile& node : file->nodes) {
        auto registry = properties(node.registry, registry_names());
        if (!registry) return std::unexpected(registry.error());
        auto device = properties(node.device, device_names());
        if (!device) return std::unexpected(device.error());
        ListedNode listed;
        listed.enum_error = node.enum_error;
        listed.instance_id = std::move(node.instance_id);
        listed.registry = std::move(*registry);
        listed.device = std::move(*device);
        if (node.service_from_scan) {
            listed.service_change = ServiceChange{node.service_from_scan->scan, node.service_from_scan->service};
        }
        out.nodes.push_back(std::move(listed));
    }
    return out;
}

std::expected<std::vector<std::string>, std::string> parse_elevated_programs(std::string_view text) {
    auto file = json::decode_text<ElevationFile>(text);
    if (!file) return std::unexpected(file.error().to_string());
    return std::move(file->elevated);
}

}  // namespace vokta::platform
