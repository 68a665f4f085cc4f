#include "desktop/usb/hid_session/session_args.hpp"

#include <array>

#include "common/json/decode.hpp"
#include "common/json/messages.hpp"

namespace vokta::hid_session {

std::string_view transport_kind_text(TransportKind kind) { return kind == TransportKind::aoa ? "aoa" : "serial"; }

std::string describe(const TransportChoice& choice) {
    return choice.kind == TransportKind::aoa ? std::string("Aoa") : "Serial { port: " + choice.port + " }";
}

}  // namespace vokta::hid_session

namespace vokta::json {

using vokta::hid_session::DeviceKindArg;
using vokta::hid_session::TransportChoice;

Result<DeviceKindArg> Codec<DeviceKindArg>::decode(const Source& source) {
    if (source.kind() != Kind::object) {
        auto plain = Codec<vokta::hid::HidDeviceKind>::decode(source);
        if (!plain) return std::unexpected(std::move(plain.error()));
        return DeviceKindArg(*plain);
    }
    const auto members = source.members();
    if (members.size() != 1) return std::unexpected(source.invalid_value("map with a single key"));
    const Source::Member& member = members.front();
    static constexpr std::array<std::string_view, 3> names = {"keyboard", "mouse", "touch"};
    for (const auto& [kind, name] : Enum<vokta::hid::HidDeviceKind>::variants) {
        if (member.key != name) continue;
        if (!member.value.is_null()) return std::unexpected(member.value.invalid_type("unit variant"));
        return DeviceKindArg(kind);
    }
    return std::unexpected(member.key_error(detail::unknown_message("variant", member.key, names)));
}

Value Codec<DeviceKindArg>::encode(const DeviceKindArg& kind) {
    return Codec<vokta::hid::HidDeviceKind>::encode(kind.kind);
}
using vokta::hid_session::TransportKind;

Result<TransportChoice> Codec<TransportChoice>::decode(const Source& source) {
    static constexpr std::array<std::string_view, 2> kinds = {"aoa", "serial"};
    std::optional<Source> kind_value;
    std::optional<Source> port_value;
    if (source.kind() == Kind::array) {
        if (source.size() < 1) return std::unexpected(source.invalid_length(0, "a transport choice"));
        kind_value = source.element(0);
        if (source.size() > 1) port_value = source.element(1);
    } else if (source.kind() == Kind::object) {
        for (const Source::Member& member : source.members()) {
            std::optional<Source>* slot = member.key == "kind"   ? &kind_value
                                          : member.key == "port" ? &port_value
                                                                 : nullptr;
            if (slot == nullptr) continue;
            if (*slot) return std::unexpected(member.key_error(detail::duplicate_field_message(member.key)));
            *slot = member.value;
        }
    } else {
        return std::unexpected(source.invalid_type("internally tagged enum TransportChoice"));
    }
    if (!kind_value) return std::unexpected(source.error(detail::missing_field_message("kind")));
    auto kind = Codec<std::string>::decode(*kind_value);
    if (!kind) return std::unexpected(std::move(kind.error()));
    TransportChoice out;
    if (*kind == "aoa") return out;
    if (*kind != "serial") {
        const std::string text = detail::unknown_message("variant", *kind, kinds);
        return std::unexpected(kind_value->error(text));
    }
    out.kind = TransportKind::serial;
    if (!port_value) return std::unexpected(source.error(detail::missing_field_message("port")));
    auto port = Codec<std::string>::decode(*port_value);
    if (!port) return std::unexpected(std::move(port.error()));
    out.port = std::move(*port);
    return out;
}

Value Codec<TransportChoice>::encode(const TransportChoice& choice) {
    Value out = Value::object();
    out["kind"] = std::string(vokta::hid_session::transport_kind_text(choice.kind));
    if (choice.kind == TransportKind::serial) out["port"] = choice.port;
    return out;
}

}  // namespace vokta::json
