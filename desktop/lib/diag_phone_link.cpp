#include "desktop/lib/diag_phone_link.hpp"

#include <string>

#include "desktop/cursor_link/cursor_link_state.hpp"

namespace vokta::lib {

namespace {

class CursorLinkDiagnostics final : public diag_session::PhoneDiagnostics {
public:
    explicit CursorLinkDiagnostics(std::shared_ptr<cursor_link::CursorLinkState> state) : state_(std::move(state)) {}

    [[nodiscard]] std::string route() const override { return std::string(state_->route()); }
    [[nodiscard]] std::uint32_t cursor_target_hz() const override { return state_->cursor_target_hz(); }
    // The cursor link offers no way yet to send the phone app a diagnostics request.
    std::expected<void, std::string> request_phone_diagnostics(std::string_view,
                                                               std::optional<std::string_view>) override {
        return std::unexpected(std::string("diagnostics_request_unavailable"));
    }

private:
    std::shared_ptr<cursor_link::CursorLinkState> state_;
};

}  // namespace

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

}  // namespace vokta::lib
