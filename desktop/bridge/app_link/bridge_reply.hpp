#pragma once
// What one text line from the bridge says: its identification lines (the answer to PING and what
// it sends again after re-enumerating), its HID state, the acknowledgements and errors of the
// name and profile commands, or nothing the desktop reads. One grammar for every reader of the
// line: the serial link's peer tracking, the baud scan and the bridge exchanges.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace vokta::app_link {

enum class BridgeProfile : std::uint8_t { android, ios };

namespace bridge_reply {
struct Mac {
    std::string board_id;  // 12 hexadecimal digits, upper case
    friend bool operator==(const Mac&, const Mac&) = default;
};
struct MacInvalid {
    friend bool operator==(const MacInvalid&, const MacInvalid&) = default;
};
struct Name {
    std::string manufacturer;
    std::string product;
    friend bool operator==(const Name&, const Name&) = default;
};
struct Version {
    std::string text;
    friend bool operator==(const Version&, const Version&) = default;
};
struct Profile {
    BridgeProfile profile = BridgeProfile::android;
    friend bool operator==(const Profile&, const Profile&) = default;
};
struct Handshake {
    std::uint32_t fw_proto = 0;
    friend bool operator==(const Handshake&, const Handshake&) = default;
};
struct HidReady {
    friend bool operator==(const HidReady&, const HidReady&) = default;
};
struct HidWaiting {
    friend bool operator==(const HidWaiting&, const HidWaiting&) = default;
};
struct NameSet {
    friend bool operator==(const NameSet&, const NameSet&) = default;
};
struct ProfileSet {
    friend bool operator==(const ProfileSet&, const ProfileSet&) = default;
};
// An "ERR:" line, as the error code the desktop reports for it.
struct Error {
    std::string_view code;
    friend bool operator==(const Error&, const Error&) = default;
};
struct Other {
    friend bool operator==(const Other&, const Other&) = default;
};
}  // namespace bridge_reply

using BridgeReply =
    std::variant<bridge_reply::Mac, bridge_reply::MacInvalid, bridge_reply::Name, bridge_reply::Version,
                 bridge_reply::Profile, bridge_reply::Handshake, bridge_reply::HidReady, bridge_reply::HidWaiting,
                 bridge_reply::NameSet, bridge_reply::ProfileSet, bridge_reply::Error, bridge_reply::Other>;

inline constexpr std::size_t max_bridge_version = 32;

inline constexpr std::string_view esp32_name_invalid = "esp32_name_invalid";
inline constexpr std::string_view esp32_profile_invalid = "esp32_profile_invalid";
inline constexpr std::string_view esp32_name_store_failed = "esp32_name_store_failed";
inline constexpr std::string_view esp32_profile_write_failed = "esp32_profile_write_failed";
inline constexpr std::string_view esp32_name_write_failed = "esp32_name_write_failed";

// A pure function of the line. A line that starts like one of the forms and then breaks it is
// Other; it is never read as a later form.
BridgeReply parse_bridge_reply(std::string_view line);

}  // namespace vokta::app_link
