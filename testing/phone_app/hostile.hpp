#pragma once
// Datagrams no sound phone app sends, for desktop tests that the cursor link survives them:
// each one is a well-formed message spoiled in one way, so the test shows which rule held.
#include <array>
#include <string>
#include <string_view>

namespace vokta::testing::phone_app {

enum class Hostile {
    Oversized,                 // 9000 bytes, more than the desktop's receive buffer
    InvalidUtf8Hello,          // a pairing hello whose model holds bytes that are no UTF-8
    TruncatedHello,            // a pairing hello cut inside its JSON
    TruncatedDiscovery,        // a discovery request cut inside its JSON
    FutureProtocolHello,       // a pairing hello speaking protocol 2
    FutureDiscoveryVersion,    // "VTDISCOVER/2" with a valid body
    HelloProtocolAsText,       // "protocol": "1"
    HelloDuplicateMember,      // "protocol" given twice
    DiscoveryDuplicateNonce,   // "nonce" given twice
    DiscoveryLongNonce,        // a 257-byte nonce
    DeviceWithoutApi,          // DEV lacking "api"
    DisplayStateNegativeEpoch, // DSTATE with "topologyEpoch": -1
    DisplayStateOversized,     // DSTATE with a 6145-byte document
    RotationOutOfRange,        // ROT with rotation 70000
    CalNegativeSequence,       // CAL with sequence number -1
    LowerCasePing,             // "ping"
    Empty,                     // a datagram of no bytes
    CursorPacketFromPhone,     // the desktop's own 8-byte packet form sent back at it
};

struct HostileName {
    Hostile kind;
    std::string_view name;  // usable as a test case name
};

inline constexpr std::array<HostileName, 18> all_hostile{{
    {Hostile::Oversized, "Oversized"},
    {Hostile::InvalidUtf8Hello, "InvalidUtf8Hello"},
    {Hostile::TruncatedHello, "TruncatedHello"},
    {Hostile::TruncatedDiscovery, "TruncatedDiscovery"},
    {Hostile::FutureProtocolHello, "FutureProtocolHello"},
    {Hostile::FutureDiscoveryVersion, "FutureDiscoveryVersion"},
    {Hostile::HelloProtocolAsText, "HelloProtocolAsText"},
    {Hostile::HelloDuplicateMember, "HelloDuplicateMember"},
    {Hostile::DiscoveryDuplicateNonce, "DiscoveryDuplicateNonce"},
    {Hostile::DiscoveryLongNonce, "DiscoveryLongNonce"},
    {Hostile::DeviceWithoutApi, "DeviceWithoutApi"},
    {Hostile::DisplayStateNegativeEpoch, "DisplayStateNegativeEpoch"},
    {Hostile::DisplayStateOversized, "DisplayStateOversized"},
    {Hostile::RotationOutOfRange, "RotationOutOfRange"},
    {Hostile::CalNegativeSequence, "CalNegativeSequence"},
    {Hostile::LowerCasePing, "LowerCasePing"},
    {Hostile::Empty, "Empty"},
    {Hostile::CursorPacketFromPhone, "CursorPacketFromPhone"},
}};

// What makes the spoiled messages otherwise acceptable: the desktop's id for discovery, a live
// pairing code for hellos, the running calibration session id for CAL.
struct HostileContext {
    std::string desktop_id = "00000000-0000-4000-8000-000000000000";
    std::string pairing_code = "ABCDEF";
    std::string session_id = "s1";
};

std::string hostile_datagram(Hostile kind, const HostileContext& context = {});

}  // namespace vokta::testing::phone_app
