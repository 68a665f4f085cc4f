#include "driver-helper/enumerate.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "common/log/log.hpp"
#include "common/utf8.hpp"
#include "platform/device_nodes/process_elevation.hpp"

namespace vokta::driver_helper {
namespace enumerate {
namespace {

using platform::DeviceProperty;
using platform::RegistryProperty;

constexpr std::string_view kTarget = "vokta_driver_helper::enumerate";
constexpr std::uint32_t kLastIndex = 100'000;
constexpr std::size_t kInstanceIdUnits = 512;
constexpr std::string_view kArch = "amd64";

struct Identity {
    std::optional<std::string> vid;
    std::optional<std::string> pid;
    std::optional<std::string> mi;
};

// VID, PID and MI, upper-cased, from the hardware ids; a later token replaces an earlier value.
Identity read_identity(const std::vector<std::string>& hardware_ids) {
    Identity identity;
    for (const std::string& id : hardware_ids) {
        for (const std::string_view token : id_tokens(id)) {
            if (starts_with_ignoring_case(token, "VID_")) identity.vid = ascii_upper(token.substr(4));
            if (starts_with_ignoring_case(token, "PID_")) identity.pid = ascii_upper(token.substr(4));
            if (starts_with_ignoring_case(token, "MI_")) identity.mi = ascii_upper(token.substr(3));
        }
        if (identity.vid && identity.pid && identity.mi) break;
    }
    return identity;
}

bool passes(const std::optional<std::string>& value, const std::vector<std::string>& filters) {
    return filters.empty() || (value && std::ranges::find(filters, *value) != filters.end());
}

std::vector<std::string> upper_all(const std::vector<std::string>& texts) {
    std::vector<std::string> out;
    out.reserve(texts.size());
    for (const std::string& text : texts) out.push_back(ascii_upper(text));
    return out;
}

bool is_composite_parent(const Identity& identity, const std::optional<std::string>& service,
                         const std::vector<std::string>& compatible_ids, const ClassCodes& codes) {
    if (identity.mi) return false;
    if (service && equals_ignoring_case(*service, "usbccgp")) return true;
    if (std::ranges::any_of(compatible_ids,
                            [](const std::string& id) { return equals_ignoring_case(id, "usb\\composite"); })) {
        return true;
    }
    return !codes.class_code;
}

std::optional<std::string> code_text(std::optional<std::uint8_t> code) {
    return code ? std::optional(format_code(*code)) : std::nullopt;
}

// What a device-level node lends to the dossiers of its interfaces.
struct DeviceContext {
    std::optional<std::string> windows_name;
    std::optional<std::string> windows_mfg;
    std::optional<std::string> bc_device;
};

std::optional<std::string> device_release(const std::vector<std::string>& hardware_ids) {
    for (const std::string& id : hardware_ids) {
        for (const std::string_view token : id_tokens(id)) {
            if (starts_with_ignoring_case(token, "REV_") && token.size() > 4)
                return "0x" + ascii_upper(token.substr(4));
        }
    }
    return std::nullopt;
}

const std::optional<std::string>& first_of(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return a ? a : b;
}

// Gives every listed node with a VID and a PID that is not a composite parent its dossier.
void attach_dossiers(std::vector<DeviceInterface>& records, const std::vector<std::optional<std::string>>& bus_names,
                     const std::vector<ClassCodes>& record_codes) {
    std::map<std::pair<std::string, std::string>, DeviceContext> contexts;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const DeviceInterface& record = records[i];
        if (record.mi || !record.vid || !record.pid) continue;
        contexts.insert_or_assign(std::pair(*record.vid, *record.pid),
                                  DeviceContext{bus_names[i] ? bus_names[i] : record.friendly_name, record.manufacturer,
                                                device_release(record.hardware_ids)});
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        DeviceInterface& record = records[i];
        if (!record.vid || !record.pid || record.is_composite_parent) continue;
        const auto found = contexts.find(std::pair(*record.vid, *record.pid));
        const DeviceContext* context = found == contexts.end() ? nullptr : &found->second;
        Dossier& dossier = record.dossier.emplace();
        dossier.vid = *record.vid;
        dossier.pid = *record.pid;
        dossier.mi = record.mi;
        dossier.function_label = record.function_label;
        dossier.current_service = record.current_service;
        dossier.windows_name = context && context->windows_name ? context->windows_name
                                                                : first_of(bus_names[i], record.friendly_name);
        dossier.windows_mfg = context && context->windows_mfg ? context->windows_mfg : record.manufacturer;
        if (context) dossier.bc_device = context->bc_device;
        dossier.arch = kArch;
        dossier.compatible_ids = record.compatible_ids;
        dossier.safety_flags = record.safety_flags;
        dossier.codes = record_codes[i];
    }
}

// UTF-8 from up to `count` UTF-16 units (stopping at a NUL); `units[i]` reads unit i.
template <class Units>
std::string decode_units(const Units& units, std::size_t count) {
    // ASCII, the common case, is copied unit for unit into a string sized once.
    std::string out(count, '\0');
    std::size_t ascii = 0;
    for (; ascii < count; ++ascii) {
        const char16_t unit = units[ascii];
        if (unit == 0 || unit >= 0x80) break;
        out[ascii] = static_cast<char>(unit);
    }
    out.resize(ascii);
    for (std::size_t i = ascii; i < count && units[i] != 0; ++i) {
        const char16_t unit = units[i];
        if (unit < 0x80) {
            out.push_back(static_cast<char>(unit));
        } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 &&
                   units[i + 1] <= 0xDFFF) {
            const char32_t high = unit - 0xD800;
            const char32_t low = units[i + 1] - 0xDC00;
            common::append_utf8(out, 0x10000 + (high << 10) + low);
            ++i;
        } else {
            common::append_utf8(out, unit);
        }
    }
    return out;
}

// The UTF-16LE units of stored bytes, read in place.
struct StoredUnits {
    const std::uint8_t* first;
    char16_t operator[](std::size_t i) const { return static_cast<char16_t>(first[2 * i] | (first[2 * i + 1] << 8)); }
};

std::optional<std::string> non_empty(std::string text) {
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace

std::string wide_to_string(const char16_t* units, std::size_t count) { return decode_units(units, count); }

std::optional<std::span<const std::uint8_t>> read_registry_bytes(const platform::DeviceNodeSet& set,
                                                                 platform::DeviceNode node, RegistryProperty property) {
    return set.registry_property(node, property);
}

std::optional<std::string> read_registry_string(const platform::DeviceNodeSet& set, platform::DeviceNode node,
                                                RegistryProperty property) {
    const auto bytes = read_registry_bytes(set, node, property);
    if (!bytes) return std::nullopt;
    return non_empty(decode_units(StoredUnits{bytes->data()}, bytes->size() / 2));
}

std::vector<std::string> read_registry_multi_string(const platform::DeviceNodeSet& set, platform::DeviceNode node,
                                                    RegistryProperty property) {
    std::vector<std::string> out;
    const auto bytes = read_registry_bytes(set, node, property);
    if (!bytes) return out;
    const StoredUnits units{bytes->data()};
    const std::size_t size = bytes->size() / 2;
    out.reserve(4);
    std::size_t start = 0;
    for (std::size_t pos = 0; pos < size; ++pos) {
        if (units[pos] != 0) continue;
        if (pos == start) break;
        out.push_back(decode_units(StoredUnits{bytes->data() + 2 * start}, pos - start));
        start = pos + 1;
    }
    return out;
}

std::optional<std::string> read_device_property_string(const platform::DeviceNodeSet& set, platform::DeviceNode node,
                                                       DeviceProperty property) {
    const auto bytes = set.device_property(node, property);
    if (!bytes) return std::nullopt;
    return non_empty(decode_units(StoredUnits{bytes->data()}, bytes->size() / 2));
}

std::vector<DeviceInterface> scan_nodes(const platform::DeviceNodeSet& set, const std::vector<std::string>& vid_filters,
                                        const std::vector<std::string>& pid_filters) {
    const std::vector<std::string> vids = upper_all(vid_filters);
    const std::vector<std::string> pids = upper_all(pid_filters);
    const bool unfiltered = vids.empty() && pids.empty();

    std::vector<DeviceInterface> records;
    records.reserve(256);
    std::vector<std::optional<std::string>> bus_names;
    std::vector<ClassCodes> record_codes;  // the class codes each record's compatible ids carry
    std::array<char16_t, kInstanceIdUnits> id_buffer{};
    for (std::uint32_t index = 0; index <= kLastIndex; ++index) {
        const auto node = set.node(index);
        if (!node) {
            if (node.error() == platform::error_no_more_items) break;
            VOKTA_LOG_DEBUG(kTarget, "device node skipped", {"index", index}, {"error", node.error()});
            continue;
        }
        std::vector<std::string> hardware_ids = read_registry_multi_string(set, *node, RegistryProperty::HardwareId);
        if (hardware_ids.empty()) continue;
        const bool interface_node = std::ranges::any_of(hardware_ids, [](const std::string& id) {
            return contains_ignoring_case(id, "&MI_");
        });
        if (std::ranges::none_of(hardware_ids,
                                 [](const std::string& id) { return starts_with_ignoring_case(id, "USB\\"); })) {
            continue;
        }

        const Identity identity = read_identity(hardware_ids);
        if (!passes(identity.vid, vids) || !passes(identity.pid, pids)) continue;
        if (unfiltered && !interface_node) continue;

        const auto id_length = set.instance_id(*node, id_buffer);
        if (!id_length) continue;
        DeviceInterface& record = records.emplace_back();
        record.instance_id = wide_to_string(id_buffer.data(), *id_length);
        record.hardware_ids = std::move(hardware_ids);
        record.compatible_ids = read_registry_multi_string(set, *node, RegistryProperty::CompatibleIds);
        record.class_name = read_registry_string(set, *node, RegistryProperty::Class);
        record.class_guid = read_registry_string(set, *node, RegistryProperty::ClassGuid);
        record.current_service = read_registry_string(set, *node, RegistryProperty::Service);
        record.current_inf = read_device_property_string(set, *node, DeviceProperty::DriverInfPath);
        record.friendly_name = read_registry_string(set, *node, RegistryProperty::FriendlyName);
        if (!record.friendly_name)
            record.friendly_name = read_registry_string(set, *node, RegistryProperty::DeviceDesc);
        record.manufacturer = read_registry_string(set, *node, RegistryProperty::Mfg);
        record.vid = identity.vid;
        record.pid = identity.pid;
        record.mi = identity.mi;

        const ClassCodes codes = parse_class_codes(record.compatible_ids);
        record.is_composite_parent = is_composite_parent(identity, record.current_service, record.compatible_ids,
                                                         codes);
        record.safety_flags = compute_safety_flags(codes.class_code, record.current_service,
                                                   record.is_composite_parent);
        record.function_label = function_label(codes);
        record.recommendation = recommend(record.safety_flags, codes.class_code);
        record.class_code = code_text(codes.class_code);
        record.subclass = code_text(codes.subclass);
        record.protocol = code_text(codes.protocol);

        record_codes.push_back(codes);
        bus_names.push_back(read_device_property_string(set, *node, DeviceProperty::BusReportedDeviceDesc));
    }
    attach_dossiers(records, bus_names, record_codes);
    return records;
}

HelperResult<std::vector<DeviceInterface>> enumerate_interfaces(const std::vector<std::string>& vid_filters,
                                                                const std::vector<std::string>& pid_filters,
                                                                const NodeSetOpener& open) {
    auto set = open();
    if (!set) {
        return std::unexpected(HelperError{"setupapi_failed", "SetupDiGetClassDevsW: " + set.error().text});
    }
    std::vector<DeviceInterface> records = scan_nodes(**set, vid_filters, pid_filters);
    VOKTA_LOG_DEBUG(kTarget, "scan done", {"interfaces", records.size()});
    return records;
}

HelperResult<std::vector<DeviceInterface>> enumerate_interfaces(const std::vector<std::string>& vid_filters,
                                                                const std::vector<std::string>& pid_filters) {
    return enumerate_interfaces(vid_filters, pid_filters, platform::open_present_device_nodes);
}

HelperResult<DeviceInterface> find_by_instance_id(std::string_view instance_id, const NodeSetOpener& open) {
    const std::string upper = ascii_upper(instance_id);
    std::vector<std::string> vids;
    std::vector<std::string> pids;
    for (const std::string_view token : id_tokens(upper)) {
        if (token.size() < 4) continue;
        if (token.starts_with("VID_")) vids = {std::string(token.substr(4))};
        if (token.starts_with("PID_")) pids = {std::string(token.substr(4))};
    }
    auto records = enumerate_interfaces(vids, pids, open);
    if (!records) return std::unexpected(std::move(records.error()));
    for (DeviceInterface& record : *records) {
        if (ascii_upper(record.instance_id) == upper) return std::move(record);
    }
    return std::unexpected(HelperError{"not_found", "no present device with InstanceId " + std::string(instance_id)});
}

HelperResult<DeviceInterface> find_by_instance_id(std::string_view instance_id) {
    return find_by_instance_id(instance_id, platform::open_present_device_nodes);
}

}  // namespace enumerate

bool is_elevated() { return platform::process_is_elevated(); }

}  // namespace vokta::driver_helper
