#pragma once
// The built-in key table: physical keys by scan key with their key names and boot-keyboard HID
// usages, and the mouse buttons with their names and report bits. The document is key_table.json,
// embedded at build time; the first use parses it and the table is read-only from then on.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "common/json/record.hpp"
#include "common/json/value.hpp"

namespace vokta::runtime_engine::profile::keycodes {

struct RawKey {
    std::string code;  // W3C key code, e.g. "KeyA"
    std::uint8_t scan = 0;  // set-1 make code, bit 7 cleared
    bool e0 = false;        // the make code carries the E0 prefix
    std::optional<std::string> key_name;   // e.g. "KEYCODE_A"
    std::optional<std::uint8_t> hid_usage;  // keyboard usage page

    friend bool operator==(const RawKey&, const RawKey&) = default;
};

struct RawButton {
    std::uint8_t button = 0;  // 0 primary, 1 middle, 2 secondary, 3 back, 4 forward
    std::string key_name;     // e.g. "BUTTON_PRIMARY"
    std::uint8_t hid_bit = 0;  // bit in the relative mouse report's buttons byte

    friend bool operator==(const RawButton&, const RawButton&) = default;
};

struct RawTable {
    std::vector<RawKey> keys;
    std::vector<RawButton> mouse_buttons;
};

// The make code without bit 7, with 0xE000 added for an E0-prefixed key: what PC input capture
// forms from a raw keyboard event, so a key is found by one comparison.
constexpr std::uint16_t scan_key(std::uint8_t scan, bool e0) {
    return static_cast<std::uint16_t>((scan & 0x7Fu) | (e0 ? 0xE000u : 0u));
}

class KeyTable {
public:
    explicit KeyTable(RawTable table);

    const RawKey* find_by_scan_key(std::uint16_t key) const;
    // The first button with that number.
    const RawButton* find_button(std::uint8_t button) const;

    const std::unordered_map<std::uint16_t, RawKey>& keys() const { return by_scan_key_; }
    const std::vector<RawButton>& buttons() const { return buttons_; }

private:
    std::unordered_map<std::uint16_t, RawKey> by_scan_key_;
    std::vector<RawButton> buttons_;
};

// Decodes a key table document; of two keys with one scan key the later one counts.
json::Result<KeyTable> parse_table(std::string_view text);

// The carried document as embedded in the program.
std::string_view embedded_document();

// The table of the carried document, parsed by the first caller (concurrent first callers wait
// for that parse). A document that does not parse is a fatal internal error.
const KeyTable& shared_table();

}  // namespace vokta::runtime_engine::profile::keycodes

template <>
struct vokta::json::Record<vokta::runtime_engine::profile::keycodes::RawKey> {
    using T = vokta::runtime_engine::profile::keycodes::RawKey;
    static constexpr std::string_view name = "RawKey";
    static constexpr auto fields = std::tuple{
        field("code", &T::code),        field("scan", &T::scan),          field("e0", &T::e0),
        field("keyName", &T::key_name), field("hidUsage", &T::hid_usage),
    };
};

template <>
struct vokta::json::Record<vokta::runtime_engine::profile::keycodes::RawButton> {
    using T = vokta::runtime_engine::profile::keycodes::RawButton;
    static constexpr std::string_view name = "RawButton";
    static constexpr auto fields = std::tuple{
        field("button", &T::button),
        field("keyName", &T::key_name),
        field("hidBit", &T::hid_bit),
    };
};

template <>
struct vokta::json::Record<vokta::runtime_engine::profile::keycodes::RawTable> {
    using T = vokta::runtime_engine::profile::keycodes::RawTable;
    static constexpr std::string_view name = "RawTable";
    static constexpr auto fields = std::tuple{
        field("keys", &T::keys),
        field("mouseButtons", &T::mouse_buttons),
    };
};
