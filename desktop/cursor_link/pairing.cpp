#include "desktop/cursor_link/pairing.hpp"

#include <algorithm>
#include <array>

#include "common/json/decode.hpp"
#include "common/log/log.hpp"
#include "desktop/cursor_link/link_payloads.hpp"
#include "desktop/cursor_link/log_target.hpp"
#include "desktop/cursor_link/trust_store.hpp"
#include "platform/uuid.hpp"
#include "platform/window_shell/shell.hpp"

#include <nlohmann/json.hpp>

namespace vokta::cursor_link {
namespace {

void insert_code(CursorLink& link, const std::string& code) {
    const Instant now = link.now();
    auto fields = link.state().lock();
    purge_expired_pairings(fields->pending_pairings, now);
    fields->pending_pairings.insert_or_assign(code, now + kPairingLifetime);
}

// An offer is forgotten once neither of its codes is live (expired, withdrawn or reset); a
// stopped offer is kept while its manual code lives, so that its failure budget still covers it.
void forget_dead_offers(LinkFields& fields) {
    std::erase_if(fields.offers, [&](const auto& entry) {
        return !fields.pending_pairings.contains(entry.first) &&
               !fields.pending_pairings.contains(entry.second.manual_code);
    });
}

bool is_lower_hex(char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'); }

}  // namespace

std::expected<std::string, std::string> make_random_hex_id(platform::RandomSource& random) {
    auto uuid = platform::uuid_v4(random);
    if (!uuid) {
        return std::unexpected("random_source_failed: " + uuid.error().text);
    }
    std::string hex = std::move(*uuid);
    std::erase(hex, '-');
    return hex;
}

std::expected<std::string, std::string> make_manual_code(platform::RandomSource& random) {
    std::array<std::uint8_t, 16> draw{};
    if (auto filled = random.fill(draw); !filled) {
        return std::unexpected("random_source_failed: " + filled.error().text);
    }
    std::string code;
    for (std::size_t i = 0; i < 6; ++i) {
        code.push_back(kManualCodeAlphabet[draw[i] & 0x1F]);
    }
    return code;
}

bool is_code_shaped(std::string_view word) {
    if (word.size() == 32) {
        return std::all_of(word.begin(), word.end(), is_lower_hex);
    }
    return word.size() == 6 && std::all_of(word.begin(), word.end(), [](char ch) {
               return kManualCodeAlphabet.find(ch) != std::string_view::npos;
           });
}

std::string qr_payload(std::string_view host, std::uint16_t port, std::string_view token) {
    return R"({"v":1,"host":")" + std::string(host) + R"(","port":)" + std::to_string(port) + R"(,"token":")" +
           std::string(token) + R"("})";
}

std::expected<PairingOffer, std::string> start_pairing_offer(CursorLink& link) {
    const auto port = link.state().cursor_port();
    if (!port) {
        return std::unexpected(std::string("cursor_link_unavailable"));
    }
    const LinkServices& services = link.services();
    if (services.scan_candidates) {
        services.scan_candidates();
    }
    const auto host = services.selected_ipv4 ? services.selected_ipv4() : std::nullopt;
    if (!host) {
        return std::unexpected(std::string("no_lan_candidate"));
    }
    platform::RandomSource& random = *link.files().random;
    auto token = make_random_hex_id(random);
    if (!token) {
        return std::unexpected(token.error());
    }
    insert_code(link, *token);
    auto manual = make_manual_code(random);
    if (!manual) {
        return std::unexpected(manual.error());
    }
    insert_code(link, *manual);
    {
        auto fields = link.state().lock();
        forget_dead_offers(*fields);
        fields->offers.insert_or_assign(*token, PendingOffer{*manual, 0});
    }
    PairingOffer offer;
    offer.host = *host;
    offer.port = *port;
    offer.token = *token;
    offer.payload = qr_payload(*host, *port, *token);
    offer.manual_code = *manual;
    if (!services.qr_svg) {
        return std::unexpected(std::string("qr_encoder_unavailable"));
    }
    auto svg = services.qr_svg(offer.payload);
    if (!svg) {
        return std::unexpected(svg.error());
    }
    offer.qr_svg = std::move(*svg);
    return offer;
}

void stop_pairing_offer(CursorLinkState& state, std::string_view token) {
    auto fields = state.lock();
    if (const auto code = fields->pending_pairings.find(token); code != fields->pending_pairings.end()) {
        fields->pending_pairings.erase(code);
    }
}

void note_failed_code(CursorLink& link, AppHandle& app) {
    std::vector<std::string> withdrawn;
    {
        const Instant now = link.now();
        auto fields = link.state().lock();
        purge_expired_pairings(fields->pending_pairings, now);
        forget_dead_offers(*fields);
        for (auto offer = fields->offers.begin(); offer != fields->offers.end();) {
            if (++offer->second.failures < kOfferFailureBudget) {
                ++offer;
                continue;
            }
            fields->pending_pairings.erase(offer->first);
            fields->pending_pairings.erase(offer->second.manual_code);
            withdrawn.push_back(offer->first);
            offer = fields->offers.erase(offer);
        }
    }
    for (auto& token : withdrawn) {
        VOKTA_LOG_WARN(log_target, "pairing offer withdrawn: too many failed codes", {"failures", kOfferFailureBudget});
        (void)app.emit(kOfferEvent, payload_text(OfferNotice{std::move(token), "withdrawn", kOfferFailureBudget}));
    }
}

json::Value trusted_device_view(const CursorLink& link) {
    const TrustStore trust = load_trust_store(link.files());
    if (!trust.device) {
        return json::Value(nullptr);
    }
    json::Value view = json::Value::object();
    view["deviceKey"] = trust.device->device_key;
    view["name"] = trust.device->name;
    view["appVersion"] = trust.device->app_version;
    view["lastConnectedAt"] = trust.device->last_connected_at;
    return view;
}

json::Value capabilities(const CursorLink& link, std::string_view desktop_version) {
    json::Value out = json::Value::object();
    out["desktopVersion"] = std::string(desktop_version);
    out["protocol"] = kProtocolVersion;
    out["bundledAppVersion"] = link.bundled_app_version();
    return out;
}

}  // namespace vokta::cursor_link
