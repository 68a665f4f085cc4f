#include "driver-helper/dossier.hpp"

#include <nlohmann/json.hpp>

#include "common/json/source.hpp"

namespace vokta::driver_helper {
namespace {

json::Value optional_text(const std::optional<std::string>& text) {
    return text ? json::Value(*text) : json::Value(nullptr);
}

json::Value optional_code(std::optional<std::uint8_t> code) {
    return code ? json::Value(format_code(*code)) : json::Value(nullptr);
}

// An object with room for `members` members, so appending never moves (and
// copies) the keys.
json::Value sized_object(std::size_t members) {
    json::Value object = json::Value::object();
    object.get_ref<json::Value::object_t&>().reserve(members);
    return object;
}

// Appends a member whose key sorts after every key already there: no search, no
// reordering.
void append_member(json::Value& object, std::string_view key, json::Value member) {
    object.get_ref<json::Value::object_t&>().emplace_back(std::string(key), std::move(member));
}

}  // namespace

namespace dossier {

json::Value dossier_value(const Dossier& input) {
    const std::optional<std::string>& mi = input.mi;
    std::string hardware_id = "USB\\VID_" + input.vid + "&PID_" + input.pid;
    if (mi) hardware_id += "&MI_" + *mi;

    json::Value capabilities = json::Value::array();
    if (input.function_label) capabilities.push_back(*input.function_label);

    json::Value compatible = json::Value::array();
    compatible.get_ref<json::Value::array_t&>().reserve(input.compatible_ids.size());
    for (const std::string& id : input.compatible_ids) compatible.push_back(id);

    const std::optional<std::uint8_t> interface_number = mi ? parse_hex_byte(*mi) : std::nullopt;
    const SafetyFlags& flags = input.safety_flags;

    // Every object is filled in ascending byte order of its keys, which is the
    // order it is written in.
    json::Value context = sized_object(4);
    append_member(context, "bcDevice", optional_text(input.bc_device));
    append_member(context, "capabilities", std::move(capabilities));
    append_member(context, "windows_mfg", optional_text(input.windows_mfg));
    append_member(context, "windows_name", optional_text(input.windows_name));

    json::Value os = sized_object(2);
    append_member(os, "arch", input.arch);
    append_member(os, "name", "windows");

    json::Value safety = sized_object(5);
    append_member(safety, "already_winusb", flags.already_winusb);
    append_member(safety, "is_composite_parent", flags.is_composite_parent);
    append_member(safety, "is_hid_input", flags.is_hid_input);
    append_member(safety, "is_hub", flags.is_hub);
    append_member(safety, "is_mass_storage", flags.is_mass_storage);

    json::Value selected = sized_object(8);
    append_member(selected, "class", optional_code(input.codes.class_code));
    append_member(selected, "compatible_ids", std::move(compatible));
    append_member(selected, "current_driver_state", flags.already_winusb ? "already_winusb" : "needs_winusb_binding");
    append_member(selected, "current_service", optional_text(input.current_service));
    append_member(selected, "function_label", optional_text(input.function_label));
    append_member(selected, "interface_number",
                  interface_number ? json::Value(*interface_number) : json::Value(nullptr));
    append_member(selected, "protocol", optional_code(input.codes.protocol));
    append_member(selected, "subclass", optional_code(input.codes.subclass));

    json::Value target = sized_object(5);
    append_member(target, "hardware_id", std::move(hardware_id));
    append_member(target, "match_scope", mi ? "interface" : "device");
    append_member(target, "mi", mi ? json::Value(*mi) : json::Value(nullptr));
    append_member(target, "pid", input.pid);
    append_member(target, "vid", input.vid);

    json::Value out = sized_object(9);
    append_member(out, "device_context", std::move(context));
    append_member(out, "driver_kind", mi ? "temporary_winusb_interface" : "temporary_winusb_device");
    append_member(out, "os", std::move(os));
    append_member(out, "request_kind", "driver_package_lookup");
    append_member(out, "safety_flags", std::move(safety));
    append_member(out, "schema_version", 1);
    append_member(out, "selected_interface", std::move(selected));
    append_member(out, "target", std::move(target));
    append_member(out, "template_version", "vokta-driver-temp-v1");
    return out;
}

}  // namespace dossier
}  // namespace vokta::driver_helper

vokta::json::Result<vokta::driver_helper::Dossier> vokta::json::Codec<vokta::driver_helper::Dossier>::decode(
    const Source& source) {
    if (source.kind() != Kind::object) return std::unexpected(source.invalid_type("a dossier object"));
    vokta::driver_helper::Dossier dossier;
    dossier.as_read = source.to_value();
    sort_keys(*dossier.as_read);
    return dossier;
}

vokta::json::Value vokta::json::Codec<vokta::driver_helper::Dossier>::encode(
    const vokta::driver_helper::Dossier& dossier) {
    if (dossier.as_read) return *dossier.as_read;
    return vokta::driver_helper::dossier::dossier_value(dossier);
}
