#include "desktop/bridge/esp32_route/route_commands.hpp"

#include <tuple>

#include "common/json/decode.hpp"
#include "common/json/record.hpp"
#include "desktop/base/commands/command_args.hpp"
#include "desktop/bridge/esp32_route/data_route_policy.hpp"

namespace vokta::esp32_route {
namespace {
// The policy as the web app reads it.
struct PolicyAnswer {
    std::string policy;
    std::uint64_t generation = 0;
};
}  // namespace
}  // namespace vokta::esp32_route

template <>
struct vokta::json::Record<vokta::esp32_route::PolicyAnswer> {
    using T = vokta::esp32_route::PolicyAnswer;
    static constexpr std::string_view name = "DataRoutePolicy";
    static constexpr auto fields = std::tuple{field("policy", &T::policy), field("generation", &T::generation)};
};

namespace vokta::esp32_route {

namespace {

using commands::CommandContext;
using commands::CommandOutcome;
using commands::state_arg;

constexpr std::string_view kRouteStateKey = "route";
constexpr std::string_view kPolicyStateKey = "policy";

// What the connection intent asks of the route.
class RouteControl final : public Esp32RouteControl {
public:
    explicit RouteControl(std::weak_ptr<Esp32RouteState> route) : route_(std::move(route)) {}
    void retry_now() override {
        if (const auto route = route_.lock()) route->retry_now();
    }
    void close() override {
        if (const auto route = route_.lock()) route->close();
    }

private:
    std::weak_ptr<Esp32RouteState> route_;
};

CommandOutcome data_route_policy_command(const CommandContext& context) {
    auto policy = state_arg<DataRoutePolicyState>(context, kPolicyStateKey);
    if (!policy) return std::unexpected(policy.error());
    const auto read = (*policy)->read();
    return json::encode(PolicyAnswer{read.route == DataRoute::Esp32Usb ? "esp32UsbOnly" : "lanOnly", read.generation});
}

CommandOutcome esp32_route_retry_now_command(const CommandContext& context) {
    auto route = state_arg<Esp32RouteState>(context, kRouteStateKey);
    if (!route) return std::unexpected(route.error());
    (*route)->retry_now();
    return json::Value(nullptr);
}

CommandOutcome esp32_route_status_command(const CommandContext& context) {
    auto route = state_arg<Esp32RouteState>(context, kRouteStateKey);
    if (!route) return std::unexpected(route.error());
    return json::encode((*route)->status());
}

constexpr auto kRouteEntries = commands::sorted_entries({
    {"data_route_policy", commands::CommandKind::Synchronous, &data_route_policy_command},
    {"esp32_route_retry_now", commands::CommandKind::Synchronous, &esp32_route_retry_now_command},
    {"esp32_route_status", commands::CommandKind::Synchronous, &esp32_route_status_command},
});

}  // namespace

commands::CommandEntries route_command_entries() { return {commands::Wing::Bridge, kRouteEntries}; }

void manage_esp32_route(platform::window_shell::AppHandle& app, const std::shared_ptr<Esp32RouteState>& route) {
    if (auto hooks = app.state().get<framed_bulk::UsbLinkHooks>()) route->set_usb_link_hooks(std::move(hooks));
    (void)app.state().manage(route);
    (void)app.state().manage<Esp32RouteControl>(std::make_shared<RouteControl>(route));
}

}  // namespace vokta::esp32_route
