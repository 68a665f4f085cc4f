#include "desktop/bridge/app_link/bridge_reply.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "common/text.hpp"

namespace vokta::app_link {

namespace {

constexpr std::size_t board_id_length = 12;

struct ErrorName {
    std::string_view name;
    std::string_view code;
};

// The bridge's error names; any other name, also an empty one, is a failed name write.
constexpr std::array<ErrorName, 5> error_names{{
    {"NAME_INVALID", esp32_name_invalid},
    {"LINE_TOO_LONG", esp32_name_invalid},
    {"PROFILE_INVALID", esp32_profile_invalid},
    {"NAME_STORE_FAILED", esp32_name_store_failed},
    {"PROFILE_STORE_FAILED", esp32_profile_write_failed},
}};

// The text after `prefix`, when the line starts with it.
std::optional<std::string_view> text_after(std::string_view line, std::string_view prefix) {
    if (!line.starts_with(prefix)) return std::nullopt;
    return line.substr(prefix.size());
}

bool is_hex_digit(char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F'); }

char ascii_upper(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }

char ascii_lower(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

BridgeReply mac_reply(std::string_view rest) {
    if (rest.size() != board_id_length || !std::all_of(rest.begin(), rest.end(), is_hex_digit)) {
        return bridge_reply::MacInvalid{};
    }
    std::string board_id(rest);
    std::transform(board_id.begin(), board_id.end(), board_id.begin(), ascii_upper);
    return bridge_reply::Mac{std::move(board_id)};
}

BridgeReply name_reply(std::string_view text) {
    const std::size_t bar = text.find('|');
    if (bar == std::string_view::npos || text.find('|', bar + 1) != std::string_view::npos) {
        return bridge_reply::Other{};
    }
    return bridge_reply::Name{std::string(common::trim(text.substr(0, bar))),
                              std::string(common::trim(text.substr(bar + 1)))};
}

BridgeReply version_reply(std::string_view rest) {
    const bool graphic = std::all_of(rest.begin(), rest.end(), [](char ch) { return ch >= '!' && ch <= '~'; });
    if (rest.empty() || rest.size() > max_bridge_version || !graphic) return bridge_reply::Other{};
    return bridge_reply::Version{std::string(rest)};
}

BridgeReply profile_reply(std::string_view rest) {
    if (rest == "ios") return bridge_reply::Profile{BridgeProfile::ios};
    if (rest == "android") return bridge_reply::Profile{BridgeProfile::android};
    return bridge_reply::Other{};
}

std::string_view error_code(std::string_view name) {
    for (const ErrorName& known : error_names) {
        if (known.name == name) return known.code;
    }
    return esp32_name_write_failed;
}

bool mentions_hid_waiting(std::string_view line) {
    std::string lower(line);
    std::transform(lower.begin(), lower.end(), lower.begin(), ascii_lower);
    return lower.find("hid waiting") != std::string::npos;
}

}  // namespace

BridgeReply parse_bridge_reply(std::string_view line) {
    line = common::trim(line);
    if (const auto rest = text_after(line, "HANDSHAKE:vokta-")) {
        const auto fw_proto = common::parse_u32_decimal(common::trim(*rest));
        if (!fw_proto) return bridge_reply::Other{};
        return bridge_reply::Handshake{*fw_proto};
    }
    if (const auto rest = text_after(line, "MAC:")) return mac_reply(common::trim(*rest));
    if (const auto text = text_after(line, "NAME:")) return name_reply(*text);
    if (const auto rest = text_after(line, "VER:")) return version_reply(common::trim(*rest));
    if (const auto rest = text_after(line, "PROFILE:")) return profile_reply(common::trim(*rest));
    if (line == "OK:NAME_SET") return bridge_reply::NameSet{};
    if (line == "OK:PROFILE_SET") return bridge_reply::ProfileSet{};
    if (const auto rest = text_after(line, "ERR:")) return bridge_reply::Error{error_code(common::trim(*rest))};
    if (line.find("HID ready") != std::string_view::npos || line.find("HID Connected") != std::string_view::npos) {
        return bridge_reply::HidReady{};
    }
    if (line.find("Disconnected") != std::string_view::npos || mentions_hid_waiting(line)) {
        return bridge_reply::HidWaiting{};
    }
    return bridge_reply::Other{};
}

}  // namespace vokta::app_link
