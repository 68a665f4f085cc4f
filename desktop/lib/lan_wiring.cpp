#include "desktop/lib/lan_wiring.hpp"

#include "common/log/log.hpp"
#include "core/basemaps/endpoints.hpp"
#include "desktop/cursor_link/trust_store.hpp"
#include "desktop/lan_services/lan_server_http.hpp"
#include "desktop/lib/setup.hpp"
#include "platform/environment.hpp"
#include "platform/network_interfaces.hpp"

namespace vokta::lib {

namespace {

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

// Until the LAN services choose the advertised interface, the first one up is offered.
class FirstInterface final : public lan_upload::LanAddressSource {
public:
    void rescan() override {}
    std::optional<lan_upload::LanPick> selected() override {
        auto interfaces = platform::ipv4_interfaces();
        if (!interfaces || interfaces->empty()) return std::nullopt;
        return lan_upload::LanPick{interfaces->front().address.text(), 0, interfaces->front().name};
    }
    std::uint64_t generation() const override { return 0; }
};

}  // namespace

std::shared_ptr<lan_upload::LanServer> make_lan_server(const ShellSlot& shell, const cursor_link::AppFiles& files,
                                                       std::shared_ptr<core::api::ApiClient> api_client) {
    lan_upload::ServerServices services;
    services.emit = [shell](std::string_view event, std::string payload) {
        if (auto* app = shell->load()) (void)app->emit(event, std::move(payload));
    };
    services.trusted_phone = std::make_shared<TrustStorePhone>(files);
    services.lan = std::make_shared<FirstInterface>();
    if (api_client) {
        services.upload_basemap = [client = std::move(api_client)](const std::string& bytes, std::string_view filename,
                                                                   std::string_view source,
                                                                   std::string_view language) {
            return core::basemaps::upload_basemap(*client, language, bytes, filename, source);
        };
    }
    services.package_search = [] { return lan_upload::installed_package_search(); };
    return std::make_shared<lan_upload::LanServer>(std::make_shared<lan_upload::LanUploadState>(),
                                                   std::move(services));
}

std::optional<std::uint16_t> start_lan_server(platform::window_shell::AppHandle& app,
                                              const std::shared_ptr<lan_upload::LanServer>& server) {
    const auto port = lan_upload::configured_port(platform::env()->get("VOKTA_LAN_PORT"));
    const auto started = server->start(port);
    log_server_start(started, "lan-upload server listening on 0.0.0.0:", "lan-upload server failed to start: ");
    app.state().manage(server->state());
    app.state().manage(server);
    return started ? std::optional<std::uint16_t>(*started) : std::nullopt;
}

}  // namespace vokta::lib
