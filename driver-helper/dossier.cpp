#include "driver-helper/dossier.hpp"

#include <nlohmann/json.hpp>

namespace vokta::driver_helper {
namespace {

json::Value optional_text(const std::optional<std::string_view>& text) {
    return text ? json::Value(std::string(*text)) : json::Value(nullptr);
}

json::Value optional_code(std::optional<std::uint8_t> code) {
    return code ? json::Value(format_code(*code)) : json::Value(nullptr);
}

}  // namespace

namespace dossier {

json::Value build_dossier(const DossierInput& input) {
    const std::string vid = ascii_upper(input.vid);
    const std::string pid = ascii_upper(input.pid);
    const std::optional<std::string> mi = input.mi ? std::optional(ascii_upper(*input.mi)) : std::nullopt;

    std::string hardware_id = "USB\\VID_" + vid + "&PID_" + pid;
    if (mi) hardware_id += "&MI_" + *mi;

    json::Value capabilities = json::Value::array();
    if (input.function_label) capabilities.push_back(std::string(*input.function_label));

    json::Value compatible = json::Value::array();
    for (const std::string& id : input.compatible_ids) compatible.push_back(id);

    const std::optional<std::uint8_t> interface_number = mi ? parse_hex_byte(*mi) : std::nullopt;
    const SafetyFlags& flags = input.safety_flags;

    // Every object is filled in ascending byte order of its keys, which is the order it is written in.
    json::Value context = json::Value::object();
    context["bcDevice"] = optional_text(input.bc_device);
    context["capabilities"] = std::move(capabilities);
    context["windows_mfg"] = optional_text(input.windows_mfg);
    context["windows_name"] = optional_text(input.windows_name);

    json::Value os = json::Value::object();
    os["arch"] = std::string(input.arch);
    os["name"] = "windows";

    json::Value safety = json::Value::object();
    safety["already_winusb"] = flags.already_winusb;
    safety["is_composite_parent"] = flags.is_composite_parent;
    safety["is_hid_input"] = flags.is_hid_input;
    safety["is_hub"] = flags.is_hub;
    safety["is_mass_storage"] = flags.is_mass_storage;

    json::Value selected = json::Value::object();
    selected["class"] = optional_code(input.codes.class_code);
    selected["compatible_ids"] = std::move(compatible);
    selected["current_driver_state"] = flags.already_winusb ? "already_winusb" : "needs_winusb_binding";
    selected["current_service"] = optional_text(input.current_service);
    selected["function_label"] = optional_text(input.function_label);
    selected["interface_number"] = interface_number ? json::Value(*interface_number) : json::Value(nullptr);
    selected["protocol"] = optional_code(input.codes.protocol);
    selected["subclass"] = optional_code(input.codes.subclass);

    json::Value target = json::Value::object();
    target["hardware_id"] = std::move(hardware_id);
    target["match_scope"] = mi ? "interface" : "device";
    target["mi"] = mi ? json::Value(*mi) : json::Value(nullptr);
    target["pid"] = pid;
    target["vid"] = vid;

    json::Value out = json::Value::object();
    out["device_context"] = std::move(context);
    out["driver_kind"] = mi ? "temporary_winusb_interface" : "temporary_winusb_device";
    out["os"] = std::move(os);
    out["request_kind"] = "driver_package_lookup";
    out["safety_flags"] = std::move(safety);
    out["schema_version"] = 1;
    out["selected_interface"] = std::move(selected);
    out["target"] = std::move(target);
    out["template_version"] = "vokta-driver-temp-v1";
    return out;
}

}  // namespace dossier
}  // namespace vokta::driver_helper
