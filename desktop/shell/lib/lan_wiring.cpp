#include "desktop/shell/lib/lan_wiring.hpp"

#include <functional>

#include "common/log/log.hpp"
#include "core/basemaps/endpoints.hpp"
#include "desktop/cursor_link/trust_store.hpp"
#include "desktop/lan/firewall/firewall_commands.hpp"
#include "desktop/lan/services/lan_network_commands.hpp"
#include "desktop/lan/services/lan_network_state.hpp"
#include "desktop/lan/services/image_ingest.hpp"
#include "desktop/lan/services/lan_server_http.hpp"
#include "desktop/lan/services/qr_svg.hpp"
#include "desktop/runtime_engine/native_loop/engine_bridge.hpp"
#include "desktop/shell/lib/setup.hpp"
#include "platform/environment.hpp"

namespace vokta::lib {

namespace {

using SelectionLookup = std::function<std::shared_ptr<lan_network::LanSelectionState>()>;

SelectionLookup selection_lookup(std::weak_ptr<platform::window_shell::StateRegistry> states) {
    return [states = std::move(states)]() -> std::shared_ptr<lan_network::LanSelectionState> {
        const auto registry = states.lock();
        return registry ? registry->get<lan_network::LanSelectionState>() : nullptr;
    };
}

using EngineBridgeState = runtime_engine::native_loop::EngineBridgeState;

std::shared_ptr<EngineBridgeState> engine_bridge(const std::weak_ptr<platform::window_shell::StateRegistry>& states) {
    const auto registry = states.lock();
    return registry ? registry->get<EngineBridgeState>() : nullptr;
}

// The phone the cursor link trusts, read from its trust store at each look.
class TrustStorePhone final : public lan_upload::TrustedPhone {
public:
    explicit TrustStorePhone(cursor_link::AppFiles files) : files_(std::move(files)) {}
    std::optional<std::string> secret() override {
        auto store = cursor_link::load_trust_store(files_);
        if (!store.device) return std::nullopt;
        return std::move(store.device->secret);
    }

private:
    const cursor_link::AppFiles files_;
};

// The interface the LAN selection advertises; none before the setup hook registered it.
class SelectedInterface final : public lan_upload::LanAddressSource {
public:
    explicit SelectedInterface(SelectionLookup selection) : selection_(std::move(selection)) {}
    void rescan() override {
        if (const auto state = selection_()) (void)lan_network::scan_candidates(*state);
    }
    std::optional<lan_upload::LanPick> selected() override {
        const auto state = selection_();
        auto picked = state ? lan_network::selected_candidate(*state) : std::nullopt;
        if (!picked) return std::nullopt;
        return lan_upload::LanPick{picked->ipv4.text(), picked->generation, std::move(picked->interface_id)};
    }
    std::uint64_t generation() const override {
        const auto state = selection_();
        return state ? state->generation() : 0;
    }

private:
    const SelectionLookup selection_;
};

// A new selection makes the upload tokens, which carry the old address, worthless.
class UploadTokensOfServer final : public lan_network::UploadTokenReset {
public:
    explicit UploadTokensOfServer(std::shared_ptr<lan_upload::LanUploadState> state) : state_(std::move(state)) {}
    void discard_upload_tokens() override { state_->clear_tokens(lan_upload::TokenKind::upload); }

private:
    const std::shared_ptr<lan_upload::LanUploadState> state_;
};

// A new selection makes the cursor link's pairing offers, which carry the old address, worthless.
class PairingOffersOfLink final : public lan_network::PairingOfferReset {
public:
    explicit PairingOffersOfLink(std::shared_ptr<cursor_link::CursorLinkState> state) : state_(std::move(state)) {}
    void discard_pairing_offers() override { state_->reset_discovery(); }

private:
    const std::shared_ptr<cursor_link::CursorLinkState> state_;
};

// The firewall check reads the port the cursor link listens on.
class CursorPortOfLink final : public firewall::CursorPortSource {
public:
    explicit CursorPortOfLink(std::shared_ptr<cursor_link::CursorLinkState> state) : state_(std::move(state)) {}
    std::optional<std::uint16_t> cursor_port() override { return state_->cursor_port(); }

private:
    const std::shared_ptr<cursor_link::CursorLinkState> state_;
};

// None without a cloud client: uploads then fail with "basemap_upload_failed".
lan_upload::BaseMapUploader basemap_uploader(std::shared_ptr<core::api::ApiClient> api_client) {
    if (!api_client) return {};
    return [client = std::move(api_client)](const std::string& bytes, std::string_view filename,
                                            std::string_view source, std::string_view language) {
        return core::basemaps::upload_basemap(*client, language, bytes, filename, source);
    };
}

}  // namespace

void use_usb_image_ingest(cursor_link::LinkServices& services, std::shared_ptr<core::api::ApiClient> api_client) {
    services.ingest_usb_image = [upload = basemap_uploader(std::move(api_client))](
                                    platform::window_shell::AppHandle& app, const std::string& file_name,
                                    std::vector<std::uint8_t> bytes, std::string_view language) {
        lan_upload::IngestServices ingest;
        ingest.emit = [&app](std::string_view event, std::string payload) {
            (void)app.emit(event, std::move(payload));
        };
        ingest.upload_basemap = upload;
        lan_upload::ingest_usb_image(ingest, file_name, std::string(bytes.begin(), bytes.end()), language);
    };
}

void manage_pairing_offer_reset(platform::window_shell::AppHandle& app,
                                std::shared_ptr<cursor_link::CursorLinkState> state) {
    app.state().manage(std::shared_ptr<firewall::CursorPortSource>(std::make_shared<CursorPortOfLink>(state)));
    app.state().manage(
        std::shared_ptr<lan_network::PairingOfferReset>(std::make_shared<PairingOffersOfLink>(std::move(state))));
}

void use_lan_services(cursor_link::LinkServices& services,
                      std::weak_ptr<platform::window_shell::StateRegistry> states) {
    const auto selection = selection_lookup(std::move(states));
    services.scan_candidates = [selection] {
        if (const auto state = selection()) (void)lan_network::scan_candidates(*state);
    };
    services.selected_ipv4 = [selection]() -> std::optional<std::string> {
        const auto state = selection();
        const auto selected = state ? lan_network::selected_candidate(*state) : std::nullopt;
        if (!selected) return std::nullopt;
        return selected->ipv4.text();
    };
    services.qr_svg = [](std::string_view text) { return lan_upload::qr_svg(text); };
}

std::shared_ptr<lan_upload::LanServer> make_lan_server(const ShellSlot& shell, const cursor_link::AppFiles& files,
                                                       std::shared_ptr<core::api::ApiClient> api_client,
                                                       std::weak_ptr<platform::window_shell::StateRegistry> states) {
    lan_upload::ServerServices services;
    services.emit = [shell](std::string_view event, std::string payload) {
        if (auto* app = shell->load()) (void)app->emit(event, std::move(payload));
    };
    // The iOS check reports go into the engine's input-to-touch trace.
    services.io_log_json = [states](std::string_view text) {
        if (const auto bridge = engine_bridge(states)) bridge->io_log_json(text);
    };
    services.io_log_on = [states] {
        const auto bridge = engine_bridge(states);
        return bridge && bridge->io_log_on();
    };
    services.trusted_phone = std::make_shared<TrustStorePhone>(files);
    services.lan = std::make_shared<SelectedInterface>(selection_lookup(std::move(states)));
    services.upload_basemap = basemap_uploader(std::move(api_client));
    services.package_search = [] { return lan_upload::installed_package_search(); };
    services.qr_svg = [](std::string_view text) { return lan_upload::qr_svg(text); };
    return std::make_shared<lan_upload::LanServer>(std::make_shared<lan_upload::LanUploadState>(), std::move(services));
}

std::optional<std::uint16_t> start_lan_server(platform::window_shell::AppHandle& app,
                                              const std::shared_ptr<lan_upload::LanServer>& server) {
    const auto port = lan_upload::configured_port(platform::env()->get("VOKTA_LAN_PORT"));
    const auto started = server->start(port);
    log_server_start(started, "lan-upload server listening on 0.0.0.0:", "lan-upload server failed to start: ");
    app.state().manage(server->state());
    app.state().manage(server);
    app.state().manage(
        std::shared_ptr<lan_network::UploadTokenReset>(std::make_shared<UploadTokensOfServer>(server->state())));
    return started ? std::optional<std::uint16_t>(*started) : std::nullopt;
}

}  // namespace vokta::lib
