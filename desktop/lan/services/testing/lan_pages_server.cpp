// The LAN server for the page tests in a browser: bound to the address given (127.0.0.1 when
// none) and advertising it, or, with "--host", bound to 0.0.0.0 and advertising the interface the
// host's adapters give the LAN selection; its uploads go through the cloud client into the cloud
// service double. It prints one JSON line {"port", "upload", "iosCheck", "uploadUrl", "qrSvg"}
// and then one JSON line per event ({"event", "payload"}) and per traced report ({"trace"}).
// Lines on standard input steer it: "stop-ios <token>", "stop-upload <token>", "quit".
#include <iostream>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "common/json/value.hpp"
#include "core/api/client.hpp"
#include "core/api/session.hpp"
#include "core/api/secret.hpp"
#include "core/api/test_support.hpp"
#include "core/basemaps/endpoints.hpp"
#include "desktop/lan/services/com_worker.hpp"
#include "desktop/lan/services/lan_network_host.hpp"
#include "desktop/lan/services/lan_network_state.hpp"
#include "desktop/lan/services/lan_server.hpp"
#include "desktop/lan/services/qr_svg.hpp"
#include "platform/random.hpp"
#include "testing/cloud_service/cloud_service.hpp"

namespace {

using namespace vokta;

class FixedAddress final : public lan_upload::LanAddressSource {
public:
    explicit FixedAddress(std::string address) : address_(std::move(address)) {}
    void rescan() override {}
    std::optional<lan_upload::LanPick> selected() override { return lan_upload::LanPick{address_, 1, "test0"}; }
    std::uint64_t generation() const override { return 1; }

private:
    const std::string address_;
};

// The pick of the LAN selection over the host's own adapters.
class HostSelection final : public lan_upload::LanAddressSource {
public:
    HostSelection()
        : state_(lan_network::load_persisted_selection(
              std::nullopt, lan_network::host_scan_sources(std::make_shared<win_com::ComWorker>()))) {}
    void rescan() override { (void)lan_network::scan_candidates(*state_); }
    std::optional<lan_upload::LanPick> selected() override {
        auto picked = lan_network::selected_candidate(*state_);
        if (!picked) return std::nullopt;
        return lan_upload::LanPick{picked->ipv4.text(), picked->generation, std::move(picked->interface_id)};
    }
    std::uint64_t generation() const override { return state_->generation(); }

private:
    const std::shared_ptr<lan_network::LanSelectionState> state_;
};

std::mutex output_mutex;

void print_line(const json::Value& line) {
    const std::scoped_lock lock(output_mutex);
    std::cout << json::to_string(line) << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string argument = argc > 1 ? argv[1] : "127.0.0.1";
    const bool host = argument == "--host";
    std::shared_ptr<lan_upload::LanAddressSource> lan;
    if (host) {
        lan = std::make_shared<HostSelection>();
        lan->rescan();
    } else {
        lan = std::make_shared<FixedAddress>(argument);
    }
    const auto pick = lan->selected();
    if (!pick) {
        std::cerr << "no_lan_candidate\n";
        return 1;
    }
    const std::string address = pick->ipv4;

    testing::CloudService cloud;
    cloud.add_user_session("u-token", "u-secret", "ann");
    core::api::testing::FakeKeyring keyring;
    keyring.preload(core::api::session::kUserKey,
                    core::api::stored_form(core::api::Secret{"u-token", "u-secret", "s-1", "2027-01-01T00:00:00Z"}));
    core::api::ApiConfig config = core::api::ApiConfig::defaults();
    config.base_url = cloud.base_url();
    const auto client = core::api::ApiClient::create(std::move(config), keyring.store(), platform::system_random());

    lan_upload::ServerServices services;
    services.emit = [](std::string_view event, std::string payload) {
        auto parsed = json::parse(payload);
        print_line(json::Value{{"event", std::string(event)}, {"payload", parsed ? *parsed : json::Value(payload)}});
    };
    services.io_log_json = [](std::string_view text) { print_line(json::Value{{"trace", std::string(text)}}); };
    services.lan = lan;
    services.upload_basemap = [client](const std::string& bytes, std::string_view filename, std::string_view source,
                                       std::string_view language) {
        return core::basemaps::upload_basemap(*client, language, bytes, filename, source);
    };
    services.qr_svg = [](std::string_view text) { return lan_upload::qr_svg(text); };
    const auto state = std::make_shared<lan_upload::LanUploadState>();
    lan_upload::LanServer server(state, services);
    const auto port = server.start(0, host ? "0.0.0.0" : address);
    if (!port) {
        std::cerr << port.error() << '\n';
        return 1;
    }

    auto& random = platform::system_random();
    const auto upload = lan_upload::new_token(random);
    const auto ios_check = lan_upload::new_token(random);
    if (!upload || !ios_check) return 1;
    const auto now = platform::system_monotonic_clock().now();
    state->add_token(lan_upload::TokenKind::upload, *upload, now);
    state->add_token(lan_upload::TokenKind::ios_check, *ios_check, now);
    const std::string upload_url = "http://" + address + ":" + std::to_string(*port) + "/?t=" + *upload;
    auto svg = lan_upload::qr_svg(upload_url);
    print_line(json::Value{{"port", *port},
                           {"upload", *upload},
                           {"iosCheck", *ios_check},
                           {"uploadUrl", upload_url},
                           {"qrSvg", svg ? *svg : std::string()},
                           {"interfaceId", pick->interface_id}});

    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "quit") break;
        if (line.starts_with("stop-ios ")) state->remove_token(lan_upload::TokenKind::ios_check, line.substr(9));
        if (line.starts_with("stop-upload ")) state->remove_token(lan_upload::TokenKind::upload, line.substr(12));
        print_line(json::Value{{"done", line}});
    }
    server.stop();
    return 0;
}
