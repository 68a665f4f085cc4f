#include "desktop/shell/lib/diag_phone_link.hpp"

#include <string>

#include "desktop/cursor_link/calibration_requests.hpp"
#include "desktop/cursor_link/cursor_link_state.hpp"
#include "desktop/cursor_link/trust_store.hpp"

namespace vokta::lib {

namespace {

class CursorLinkDiagnostics final : public diag_session::PhoneDiagnostics {
public:
    explicit CursorLinkDiagnostics(std::shared_ptr<cursor_link::CursorLinkState> state) : state_(std::move(state)) {}

    [[nodiscard]] std::string route() const override { return std::string(state_->route()); }
    [[nodiscard]] std::uint32_t cursor_target_hz() const override { return state_->cursor_target_hz(); }
    std::expected<void, std::string> request_phone_diagnostics(std::string_view kind,
                                                               std::optional<std::string_view> run_id) override {
        return cursor_link::request_phone_diagnostics(
            *state_, kind, run_id ? std::optional<std::string>(std::string(*run_id)) : std::nullopt);
    }

private:
    std::shared_ptr<cursor_link::CursorLinkState> state_;
};

class CursorLinkRate final : public serial_status::CursorTargetRate {
public:
    explicit CursorLinkRate(std::shared_ptr<cursor_link::CursorLinkState> state) : state_(std::move(state)) {}
    [[nodiscard]] std::uint32_t cursor_target_hz() const override { return state_->cursor_target_hz(); }

private:
    std::shared_ptr<cursor_link::CursorLinkState> state_;
};

}  // namespace

std::shared_ptr<serial_status::CursorTargetRate> cursor_target_rate(
    std::shared_ptr<cursor_link::CursorLinkState> state) {
    return std::make_shared<CursorLinkRate>(std::move(state));
}

std::function<std::shared_ptr<diag_session::PhoneDiagnostics>()> phone_diagnostics(
    const std::shared_ptr<platform::window_shell::StateRegistry>& states) {
    return [weak = std::weak_ptr(states)]() -> std::shared_ptr<diag_session::PhoneDiagnostics> {
        const auto registry = weak.lock();
        if (!registry) {
            return nullptr;
        }
        auto state = registry->get<cursor_link::CursorLinkState>();
        return state ? std::make_shared<CursorLinkDiagnostics>(std::move(state)) : nullptr;
    };
}

feedback::FeedbackServices feedback_services(const std::shared_ptr<platform::window_shell::StateRegistry>& states) {
    feedback::FeedbackServices services;
    services.describe_phone =
        [weak = std::weak_ptr(states)](
            const std::optional<std::filesystem::path>& app_data) -> std::optional<core::api::FeedbackDeviceInfo> {
        const auto registry = weak.lock();
        if (!registry) return std::nullopt;
        const auto link = registry->get<cursor_link::CursorLinkState>();
        if (!link) return std::nullopt;
        const auto peer = link->peer_info();
        if (!peer) return std::nullopt;
        return core::api::FeedbackDeviceInfo{
            .brand = peer->brand,
            .model = peer->model,
            .android_api = peer->api,
            .app_version = cursor_link::trusted_device_summary(app_data),
        };
    };
    return services;
}

}  // namespace vokta::lib
