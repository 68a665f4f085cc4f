#pragma once
// The bridge's own two settings read and changed over its serial link: the USB name the phone
// sees and the target profile. A change is done only once the bridge, having stored it and
// dropped off the phone's bus, identifies itself again as the same board under the new setting
// with a handshake and a HID state. Each exchange blocks its caller (a blocking-pool thread) for
// at most its phase waits beyond opening the link and writing; none of them logs.
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/bridge/app_link/bridge_reply.hpp"
#include "desktop/bridge/serial_link/link_state.hpp"
#include "desktop/bridge/serial_link/serial_link.hpp"

namespace vokta::bridge_board {

inline constexpr std::string_view esp32_naming_unsupported = "esp32_naming_unsupported";
inline constexpr std::string_view esp32_profile_unsupported = "esp32_profile_unsupported";
inline constexpr std::string_view esp32_name_probe_failed = "esp32_name_probe_failed";
inline constexpr std::string_view esp32_name_verify_failed = "esp32_name_verify_failed";
inline constexpr std::string_view esp32_profile_verify_failed = "esp32_profile_verify_failed";
inline constexpr std::string_view esp32_name_reenum_timeout = "esp32_name_reenum_timeout";
inline constexpr std::string_view esp32_profile_reenum_timeout = "esp32_profile_reenum_timeout";

// How long each phase waits for the bridge. Tests shorten the one they mean to run out.
struct BridgeExchangeWaits {
    std::chrono::milliseconds name_reply{2000};
    std::chrono::milliseconds probe{2000};      // after the PING of a change
    std::chrono::milliseconds write{2000};      // for the change's acknowledgement
    std::chrono::milliseconds verify{12000};    // for the bridge to come back
    std::chrono::milliseconds applink_arm{1500};
};

struct BridgeChanged {
    std::string board_id;  // the same before and after the change
    // The requested name; both texts empty for a profile change.
    serial_link::BridgeName name;
    // The bridge came back with the phone's HID side connected rather than waiting.
    bool hid_ready = false;
    friend bool operator==(const BridgeChanged&, const BridgeChanged&) = default;
};

struct BridgeChangeFailed {
    std::string code;
    // A bridge that came back as another board.
    std::optional<std::string> observed_board_id;
    // The name a bridge came back with after a name change, when it was not the requested one.
    std::optional<serial_link::BridgeName> observed_name;
    friend bool operator==(const BridgeChangeFailed&, const BridgeChangeFailed&) = default;
};

using BridgeChangeOutcome = std::expected<BridgeChanged, BridgeChangeFailed>;

// The bridge's first "NAME:" answer to GET_NAME; none when it sent none in time. The error is
// the link's open error text.
std::expected<std::optional<serial_link::BridgeName>, std::string> bridge_get_name(
    serial_link::BridgeLinkRegistry& registry, std::string_view port, const BridgeExchangeWaits& waits = {});

// `name` has been checked by the caller and is sent as given.
BridgeChangeOutcome bridge_set_name(serial_link::BridgeLinkRegistry& registry, std::string_view port,
                                    const serial_link::BridgeName& name, const BridgeExchangeWaits& waits = {});

BridgeChangeOutcome bridge_set_profile(serial_link::BridgeLinkRegistry& registry, std::string_view port,
                                       app_link::BridgeProfile profile, const BridgeExchangeWaits& waits = {});

}  // namespace vokta::bridge_board
