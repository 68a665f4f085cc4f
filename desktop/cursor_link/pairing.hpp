#pragma once
// Pairing offers: a token for the QR code and a six-character code for typing, each valid for
// 900 s, that a phone presents in its first HELLO (or a PING) to be let in. Also the random
// pairing secret the desktop hands a newly paired phone.
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "common/json/record.hpp"
#include "common/json/value.hpp"
#include "desktop/cursor_link/cursor_link.hpp"
#include "platform/random.hpp"

namespace vokta::cursor_link {

inline constexpr std::chrono::seconds kPairingLifetime{900};
inline constexpr std::string_view kManualCodeAlphabet = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
inline constexpr std::uint32_t kProtocolVersion = 1;
// Failed presentations, from all addresses together, that withdraw every offer live meanwhile:
// a six-character code is about 30 bits, so the per-address throttle alone would let a sender of
// many addresses try a good share of them within the 900 s.
inline constexpr std::uint32_t kOfferFailureBudget = 32;

// 32 lowercase hex digits of a fresh version 4 UUID; "random_source_failed: " and the cause.
std::expected<std::string, std::string> make_random_hex_id(platform::RandomSource& random);
// Six characters of the alphabet from one 16-byte draw.
std::expected<std::string, std::string> make_manual_code(platform::RandomSource& random);

// Whether a word has the form of a token or a manual code (live or not).
bool is_code_shaped(std::string_view word);

struct PairingOffer {
    std::string host;
    std::uint16_t port = 0;
    std::string token;
    std::string payload;
    std::string qr_svg;
    std::string manual_code;
    std::uint64_t expires_in_seconds = 900;
    bool reachable = true;
};

// The QR payload: {"v":1,"host":...,"port":...,"token":...}.
std::string qr_payload(std::string_view host, std::uint16_t port, std::string_view token);

// A new offer: "cursor_link_unavailable" before the socket started, "no_lan_candidate" with no
// interface selected, "random_source_failed: " and the cause, or the QR encoder's error.
std::expected<PairingOffer, std::string> start_pairing_offer(CursorLink& link);
// Ends the offer of that token: the token stops pairing at once, while its manual code, which
// the user may still be typing on the phone, stays live until it expires or is purged.
void stop_pairing_offer(CursorLinkState& state, std::string_view token);
// A code-shaped word presented that is no live code: counts against every offer with a live
// code, a stopped one's manual code too; an offer that reaches the budget is withdrawn (its
// token and manual code stop pairing) and the web app is told on "vokta://cursor-link-offer".
void note_failed_code(CursorLink& link, AppHandle& app);
// The trusted phone without its secret, or null.
json::Value trusted_device_view(const CursorLink& link);
json::Value capabilities(const CursorLink& link, std::string_view desktop_version);

}  // namespace vokta::cursor_link

template <>
struct vokta::json::Record<vokta::cursor_link::PairingOffer> {
    using T = vokta::cursor_link::PairingOffer;
    static constexpr std::string_view name = "PairingOffer";
    static constexpr auto fields = std::tuple{
        field("host", &T::host),
        field("port", &T::port),
        field("token", &T::token),
        field("payload", &T::payload),
        field("qrSvg", &T::qr_svg),
        field("manualCode", &T::manual_code),
        field("expiresInSeconds", &T::expires_in_seconds),
        field("reachable", &T::reachable),
    };
};
