#pragma once
// A fake application with the USB side's managed states over pal's scripted USB backend, for
// the tests of the device and accessory commands.
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "desktop/base/commands/dispatcher.hpp"
#include "desktop/base/commands/testing/fake_app.hpp"
#include "desktop/bridge/esp32_route/data_route_policy.hpp"
#include "desktop/usb/devices/accessory_commands.hpp"
#include "desktop/usb/devices/device_commands.hpp"
#include "desktop/usb/devices/rejected_index.hpp"
#include "desktop/usb/hid_session/hid_session_state.hpp"
#include "pal/fake_usb_backend.hpp"

namespace vokta::devices::testing {

using Answer = std::pair<bool, std::string>;
using commands::testing::FakeApp;
using commands::testing::recorded_call;

// The device and accessory commands as one table, as the program merges them.
inline std::span<const commands::CommandEntry> usb_command_entries() {
    static const auto merged = commands::merge_entries({accessory_command_entries(), device_command_entries()});
    return *merged;
}

class UsbCommands : public ::testing::Test {
protected:
    UsbCommands() {
        backend->on_enumerate =
            [this](int) -> std::expected<std::vector<vokta_pal::UsbDeviceInfo>, vokta_pal::UsbError> {
            if (list_error) return std::unexpected(*list_error);
            return listed;
        };
    }

    void manage(hid_session::SessionServices services) {
        session = std::make_shared<hid_session::HidSessionState>(std::move(services));
        app.state().manage(session);
        app.state().manage(rejected);
        app.state().manage(policy);
    }
    void manage() {
        hid_session::SessionServices services;
        services.usb_backend = backend;
        services.pacing = backend->pacing();
        manage(std::move(services));
    }

    Answer call(std::string name, std::string_view args = "{}") {
        auto recorded = recorded_call(std::move(name), *json::parse(args));
        EXPECT_TRUE(commands::dispatch(usb_command_entries(), app, std::move(recorded.call)));
        return recorded.answer->value_or(Answer{false, "no answer"});
    }

    FakeApp app;
    std::shared_ptr<vokta_pal::testing::FakeUsbBackend> backend =
        std::make_shared<vokta_pal::testing::FakeUsbBackend>();
    std::shared_ptr<hid_session::HidSessionState> session;
    // What the backend lists, or the error its listing fails with.
    std::vector<vokta_pal::UsbDeviceInfo> listed;
    std::optional<vokta_pal::UsbError> list_error;
    std::shared_ptr<devices::RejectedDeviceStore> rejected = std::make_shared<devices::RejectedDeviceStore>();
    std::shared_ptr<esp32_route::DataRoutePolicyState> policy = std::make_shared<esp32_route::DataRoutePolicyState>();
};

}  // namespace vokta::devices::testing
