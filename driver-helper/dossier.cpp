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

    return json::map_object({
        {"device_context", json::map_object({
                               {"bcDevice", optional_text(input.bc_device)},
                               {"capabilities", std::move(capabilities)},
                               {"windows_mfg", optional_text(input.windows_mfg)},
                               {"windows_name", optional_text(input.windows_name)},
                           })},
        {"driver_kind", mi ? "temporary_winusb_interface" : "temporary_winusb_device"},
        {"os", json::map_object({{"arch", std::string(input.arch)}, {"name", "windows"}})},
        {"request_kind", "driver_package_lookup"},
        {"safety_flags", json::map_object({
                             {"already_winusb", flags.already_winusb},
                             {"is_composite_parent", flags.is_composite_parent},
                             {"is_hid_input", flags.is_hid_input},
                             {"is_hub", flags.is_hub},
                             {"is_mass_storage", flags.is_mass_storage},
                         })},
        {"schema_version", 1},
        {"selected_interface",
         json::map_object({
             {"class", optional_code(input.codes.class_code)},
             {"compatible_ids", std::move(compatible)},
             {"current_driver_state", flags.already_winusb ? "already_winusb" : "needs_winusb_binding"},
             {"current_service", optional_text(input.current_service)},
             {"function_label", optional_text(input.function_label)},
             {"interface_number", interface_number ? json::Value(*interface_number) : json::Value(nullptr)},
             {"protocol", optional_code(input.codes.protocol)},
             {"subclass", optional_code(input.codes.subclass)},
         })},
        {"target", json::map_object({
                       {"hardware_id", hardware_id},
                       {"match_scope", mi ? "interface" : "device"},
                       {"mi", mi ? json::Value(*mi) : json::Value(nullptr)},
                       {"pid", pid},
                       {"vid", vid},
                   })},
        {"template_version", "vokta-driver-temp-v1"},
    });
}

}  // namespace dossier
}  // namespace vokta::driver_helper
