#include "driver-helper/device_interface.hpp"

#include <fmt/format.h>

namespace vokta::driver_helper {
namespace {

// The code a token carries after its prefix, when it has the prefix and the rest reads.
void take_candidate(std::string_view token, std::string_view prefix, std::optional<std::uint8_t>& code) {
    if (code || !starts_with_ignoring_case(token, prefix)) return;
    code = parse_hex_byte(token.substr(prefix.size()));
}

}  // namespace

std::optional<std::uint8_t> parse_hex_byte(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else {
            return std::nullopt;
        }
        value = value * 16 + digit;
        if (value > 0xFF) return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

ClassCodes parse_class_codes(const std::vector<std::string>& compatible_ids) {
    ClassCodes codes;
    for (const std::string& id : compatible_ids) {
        for (const std::string_view token : id_tokens(id)) {
            take_candidate(token, "CLASS_", codes.class_code);
            take_candidate(token, "SUBCLASS_", codes.subclass);
            take_candidate(token, "PROT_", codes.protocol);
        }
    }
    return codes;
}

std::string format_code(std::uint8_t code) {
    constexpr std::string_view digits = "0123456789abcdef";
    return std::string{'0', 'x', digits[code >> 4], digits[code & 0x0F]};
}

SafetyFlags compute_safety_flags(std::optional<std::uint8_t> class_code,
                                 const std::optional<std::string>& current_service, bool is_composite_parent) {
    return SafetyFlags{
        .is_composite_parent = is_composite_parent,
        .is_hub = class_code == 0x09,
        .is_hid_input = class_code == 0x03,
        .is_mass_storage = class_code == 0x08,
        .already_winusb = current_service && equals_ignoring_case(*current_service, "winusb"),
    };
}

std::optional<std::string> function_label(const ClassCodes& codes) {
    if (!codes.class_code) return std::nullopt;
    switch (*codes.class_code) {
        case 0x01: return "Audio";
        case 0x02:
        case 0x0A: return "Network / Modem";
        case 0x03: return "HID input";
        case 0x06: return "MTP / PTP";
        case 0x08: return "Mass storage";
        case 0x09: return "USB hub";
        case 0x0E: return "Video";
        case 0xFF:
            if (codes.subclass == 0x42 && codes.protocol == 0x01) return "ADB";
            if (codes.subclass == 0x42 && codes.protocol == 0x03) return "Fastboot";
            return "Vendor";
        default: return std::nullopt;
    }
}

InterfaceRecommendation recommend(const SafetyFlags& flags, std::optional<std::uint8_t> class_code) {
    if (flags.is_composite_parent || flags.is_hub || flags.is_hid_input || flags.is_mass_storage) {
        return InterfaceRecommendation::Locked;
    }
    if (!class_code) return InterfaceRecommendation::Unknown;
    switch (*class_code) {
        case 0x06: return InterfaceRecommendation::Recommended;
        case 0xFF: return InterfaceRecommendation::Optional;
        case 0x02:
        case 0x0A: return InterfaceRecommendation::Locked;
        default: return InterfaceRecommendation::Unknown;
    }
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_upper_char(c);
    return out;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool contains_ignoring_case(std::string_view text, std::string_view part) {
    if (part.size() > text.size()) return false;
    if (part.empty()) return true;
    const char first = ascii_upper_char(part[0]);
    for (std::size_t at = 0; at + part.size() <= text.size(); ++at) {
        if (ascii_upper_char(text[at]) == first && equals_ignoring_case(text.substr(at, part.size()), part))
            return true;
    }
    return false;
}

}  // namespace vokta::driver_helper
