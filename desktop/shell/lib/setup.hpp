#pragma once
// The setup hook: runs once on the shell's main thread when the loop is ready and the hidden main
// window exists. It starts the local servers and workers, registers their shared state, announces
// the start on "vokta://diag" and starts the boot watchdog; it always succeeds.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/api/client.hpp"
#include "desktop/bridge/esp32_route/esp32_route.hpp"
#include "desktop/bridge/serial_link/serial_link.hpp"
#include "desktop/cursor_link/control_server.hpp"
#include "desktop/cursor_link/cursor_link.hpp"
#include "desktop/lan/services/com_worker.hpp"
#include "desktop/lan/services/lan_server.hpp"
#include "desktop/shell/lib/boot.hpp"
#include "desktop/shell/lib/boot_watchdog.hpp"
#include "platform/window_shell/shell.hpp"

namespace vokta::lib {

// What run hands over; the shared handles of the subsystems join it as they come.
struct SetupInputs {
    BootInstant start;
    // The bridge's serial links, created empty by run.
    std::shared_ptr<serial_link::BridgeLinkRegistry> serial_links;
    // The data route to the phone app over those links, created idle by run.
    std::shared_ptr<esp32_route::Esp32RouteState> esp32_route{};
    // Where the rejected-device list is stored, and the client that refreshes it.
    std::filesystem::path rejected_devices_file{};
    std::shared_ptr<core::api::ApiClient> api_client{};
    // The link to the companion phone app, its socket not yet started.
    std::shared_ptr<cursor_link::CursorLink> phone_link{};
    // The COM thread, started by its first job (the first interface scan), and where the LAN
    // interface choice is kept (none without an application data folder).
    std::shared_ptr<win_com::ComWorker> com_worker{};
    std::optional<std::filesystem::path> lan_selection_file{};
    // The LAN server for phone browsers, not yet started.
    std::shared_ptr<lan_upload::LanServer> lan_server{};
    // The raw test's control channel on 127.0.0.1:8424, not yet listening.
    std::shared_ptr<cursor_link::RawTestControlServer> raw_test_control{};
};

void setup(platform::window_shell::AppHandle& app, const SetupInputs& inputs, BootWatchdog& watchdog);

// The two log lines of a server start: INFO "<listening>" + port, or WARN "<failed>" + error.
// Start-up goes on either way.
void log_server_start(const std::expected<std::uint16_t, std::string>& started, std::string_view listening,
                      std::string_view failed);

}  // namespace vokta::lib
