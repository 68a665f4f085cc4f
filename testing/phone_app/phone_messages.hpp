#pragma once
// The phone app's side of the cursor-link text protocol: the texts it sends to the desktop, and
// what it makes of the desktop's datagrams. Written from the protocol alone, so that a desktop
// that drifts from it fails against this double instead of agreeing with itself.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vokta::testing::phone_app {

// ---- Phone to desktop ----

// The phone's hello record. Empty strings and an absent protocol are left out of the JSON, so a
// test can send the sparse hellos of old or odd apps.
struct Hello {
    std::string arg = "-";  // pairing token or manual code on a first pairing, any word otherwise
    std::optional<std::uint32_t> protocol = 1;
    std::string app_version = "1.4.2";
    std::string model = "Pixel 8";
    std::string platform = "android";
    std::string device_key{};
    std::string secret{};
    std::vector<std::string> features{};
};

struct DeviceFingerprint {
    std::string manufacturer = "Google";
    std::string brand = "google";
    std::string device = "shiba";
    std::string model = "Pixel 8";
    std::uint32_t nat_w = 1080;
    std::uint32_t nat_h = 2400;
    double density = 2.625;
    std::uint32_t api = 34;
};

std::string hello_text(const Hello& hello);
// "PING" alone for an empty argument.
std::string ping_text(std::string_view arg);
std::string device_text(const DeviceFingerprint& device);
// "DSTATE" with the sequence number and the document text as given.
std::string display_state_text(std::uint32_t seq, std::string_view document);
// A display-state document holding only its topology epoch and a display list.
std::string display_state_document(std::uint64_t topology_epoch);
std::string display_dirty_text(std::string_view reason);
std::string rotation_text(std::uint16_t rotation, std::uint32_t width, std::uint32_t height);
// The phone's own calibration report; the arguments are left off when empty.
std::string cal_report_text(std::string_view session_id, std::uint32_t seq, std::string_view name,
                            std::string_view args);
// The phone's acknowledgement of a desktop calibration request.
std::string ack_text(std::string_view session_id, std::uint32_t seq);
std::string context_ready_text(std::uint64_t epoch, std::uint32_t generation, std::int32_t display_id);
std::string log_text(std::string_view text);
std::string log2_text(std::string_view session_id, std::uint64_t app_seq, std::uint64_t app_mono_ms,
                      std::int64_t app_session_ms, std::string_view text);
std::string cdiag_text(std::string_view report_json);

// ---- Desktop to phone ----

// Whether a JSON text is compact with every object's members in ascending byte order, the only
// form the desktop sends.
bool is_canonical_json(std::string_view text);

struct HiReply {
    std::string verdict;
    std::optional<std::uint32_t> protocol;
    std::optional<std::string> desktop_id;
    std::optional<std::string> secret;
    std::optional<std::uint16_t> upload_port;
    std::optional<std::vector<std::string>> features;
    std::string bundled_app_version;
    std::string desktop_version;
    bool canonical = false;  // compact, sorted members
};

struct OkReply {};

struct DisplayStateAck {
    std::uint32_t seq = 0;
};

// "ACK" from the desktop: its answer to one of the phone's calibration reports.
struct CalReportAck {
    std::string session_id;
    std::uint32_t seq = 0;
};

struct CalRequest {
    std::string session_id;
    std::uint32_t seq = 0;
    std::string name;
    std::string detail;  // empty when the request has none
    unsigned attempt = 0;  // how many times this session id and number have arrived, this one included
};

struct DiagRequest {
    std::string name;
    std::string detail;  // empty when none
    std::uint32_t hz = 0;
};

struct CursorContext {
    std::uint64_t epoch = 0;
    std::uint32_t generation = 0;
    std::string topology_kind;
    std::int32_t display_id = 0;
    std::string x, y, w, h;  // as written: two decimals each
    bool content_v1 = false;
    unsigned attempt = 0;  // arrivals of this epoch and generation, this one included
};

struct CursorPacket {
    std::uint8_t version = 0;
    std::uint8_t flags = 0;
    std::uint16_t seq = 0;
    std::uint16_t x = 0;
    std::uint16_t y = 0;

    bool visible() const { return (flags & 0x01) != 0; }
    bool tap() const { return (flags & 0x02) != 0; }
    bool operator==(const CursorPacket&) const = default;
};

// A verified or refused "VTHERE/1" answer; see discovery.hpp.
struct DiscoveryAnswer {
    std::uint16_t cursor_port = 0;
    std::uint16_t upload_port = 0;
    std::string desktop_id;
    std::string nonce;
    std::string proof;
    bool well_formed = false;  // prefix, compact JSON, the five members in order with their types
    bool proof_valid = false;  // the proof matches the secret this phone holds and the nonce it sent
};

// Anything the phone does not know, kept as received.
struct Unknown {};

using DesktopMessage = std::variant<Unknown, DiscoveryAnswer, HiReply, OkReply, DisplayStateAck, CalReportAck,
                                    CalRequest, DiagRequest, CursorContext, CursorPacket>;

// An 8-byte datagram of version 1; nothing else is a cursor packet.
std::optional<CursorPacket> parse_cursor_packet(std::string_view bytes);

// The desktop's text messages other than the discovery answer. Attempts are left 0 (the phone
// logic counts them). A known kind whose words do not read gives Unknown.
DesktopMessage parse_desktop_text(std::string_view text);

// The KIND, ARG and REST words of a message, cut at its first two blanks.
struct Words {
    std::string_view kind, arg, rest;
};
Words cut_words(std::string_view text);
Words cut_words(std::string&& text) = delete;  // the words would point into a dead string

}  // namespace vokta::testing::phone_app
