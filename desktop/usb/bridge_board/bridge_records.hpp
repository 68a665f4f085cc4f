#pragma once
// The records the bridge commands answer the web app with: the bridge's USB name and target
// profile, its probe status and the outcome of a name or profile change, and the rules that
// normalise a name or profile the web app asks for.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "common/json/record.hpp"
#include "desktop/bridge/app_link/bridge_reply.hpp"

namespace vokta::bridge_board {

// The USB manufacturer and product strings the bridge presents to the phone.
struct BridgeUsbName {
    std::string mfr;
    std::string prod;
    friend bool operator==(const BridgeUsbName&, const BridgeUsbName&) = default;
};

// The profile as the bridge reports it, so a reply and a record never need translating.
using BridgeProfile = app_link::BridgeProfile;
// "Android" or "Ios", for log lines.
std::string_view bridge_profile_log_name(BridgeProfile profile);

enum class BridgeStatus : std::uint8_t { ready, hid_not_ready, no_handshake, proto_mismatch };

// The firmware protocol this application expects.
inline constexpr std::uint32_t expected_bridge_proto = 5;

struct BridgeProbeStatus {
    BridgeStatus status = BridgeStatus::no_handshake;
    std::optional<std::uint32_t> fw_proto;
    std::uint32_t expected_proto = expected_bridge_proto;
    bool desktop_outdated = false;
    std::optional<std::string> board_id;
    std::optional<BridgeUsbName> fw_name;
    std::optional<std::string> fw_version;
    bool supports_app_link = false;
    std::optional<BridgeProfile> profile;
};

struct BridgeChangeResult {
    std::string board_id;
    BridgeUsbName fw_name;
    bool hid_ready = false;
    bool session_was_running = false;
};

// The failure answer of a name or profile change.
struct BridgeChangeFailure {
    std::string code;
    bool session_was_running = false;
    std::optional<BridgeUsbName> actual_name;
    std::optional<std::string> actual_board_id;
};

// Both texts trimmed of Unicode white space; both empty give the default name (empty mfr,
// prod "Vokta"). nullopt when prod is empty, or either text has more than 24 characters or one
// outside printable ASCII or a "|" (the bridge's field separator).
std::optional<BridgeUsbName> normalize_bridge_name(std::string_view mfr, std::string_view prod);

// "ios" or "android" after trimming, in lower case exactly; nullopt otherwise.
std::optional<BridgeProfile> normalize_bridge_profile(std::string_view profile);

}  // namespace vokta::bridge_board

template <>
struct vokta::json::Record<vokta::bridge_board::BridgeUsbName> {
    using T = vokta::bridge_board::BridgeUsbName;
    static constexpr std::string_view name = "BridgeUsbName";
    static constexpr auto fields = std::tuple{field("mfr", &T::mfr), field("prod", &T::prod)};
};

template <>
struct vokta::json::Enum<vokta::app_link::BridgeProfile> {
    static constexpr std::pair<vokta::app_link::BridgeProfile, std::string_view> variants[] = {
        {vokta::app_link::BridgeProfile::android, "android"}, {vokta::app_link::BridgeProfile::ios, "ios"}};
};

template <>
struct vokta::json::Enum<vokta::bridge_board::BridgeStatus> {
    static constexpr std::pair<vokta::bridge_board::BridgeStatus, std::string_view> variants[] = {
        {vokta::bridge_board::BridgeStatus::ready, "ready"},
        {vokta::bridge_board::BridgeStatus::hid_not_ready, "hid_not_ready"},
        {vokta::bridge_board::BridgeStatus::no_handshake, "no_handshake"},
        {vokta::bridge_board::BridgeStatus::proto_mismatch, "proto_mismatch"}};
};

template <>
struct vokta::json::Record<vokta::bridge_board::BridgeProbeStatus> {
    using T = vokta::bridge_board::BridgeProbeStatus;
    static constexpr std::string_view name = "BridgeProbeStatus";
    static constexpr auto fields = std::tuple{field("status", &T::status),
                                              field("fwProto", &T::fw_proto),
                                              field("expectedProto", &T::expected_proto),
                                              field("desktopOutdated", &T::desktop_outdated),
                                              field("boardId", &T::board_id),
                                              field("fwName", &T::fw_name),
                                              field("fwVersion", &T::fw_version),
                                              field("supportsAppLink", &T::supports_app_link),
                                              field("profile", &T::profile)};
};

template <>
struct vokta::json::Record<vokta::bridge_board::BridgeChangeResult> {
    using T = vokta::bridge_board::BridgeChangeResult;
    static constexpr std::string_view name = "BridgeChangeResult";
    static constexpr auto fields = std::tuple{field("boardId", &T::board_id), field("fwName", &T::fw_name),
                                              field("hidReady", &T::hid_ready),
                                              field("sessionWasRunning", &T::session_was_running)};
};

template <>
struct vokta::json::Record<vokta::bridge_board::BridgeChangeFailure> {
    using T = vokta::bridge_board::BridgeChangeFailure;
    static constexpr std::string_view name = "BridgeChangeFailure";
    static constexpr auto fields = std::tuple{field("code", &T::code),
                                              field("sessionWasRunning", &T::session_was_running),
                                              field("actualName", &T::actual_name),
                                              field("actualBoardId", &T::actual_board_id)};
};
