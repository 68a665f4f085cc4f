#pragma once
// The fixture of the session tests: a state whose accessory transport is the scripted fake, on a
// fake clock, with every emitted event and engine notice recorded.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/usb/hid_session/fake_transport.hpp"
#include "desktop/usb/hid_session/hid_session_state.hpp"

namespace vokta::hid_session::testing {

class SessionTest : public ::testing::Test {
protected:
    SessionTest() : script_(std::make_shared<TransportScript>(&clock_)) {}

    SessionServices services() {
        SessionServices s;
        s.session_active = active_;
        s.find_device = [](const std::string& id) -> std::optional<vokta_pal::UsbDeviceId> {
            if (id != "phone-1") return std::nullopt;
            return vokta_pal::UsbDeviceId{0x18D1, 0x2D01, id, "S1"};
        };
        s.open_accessory = [this](const vokta_pal::UsbDeviceId&, const DeviceKinds& kinds)
            -> std::expected<std::unique_ptr<hid_transport::HidTransport>, std::string> {
            opened_kinds_.push_back(kinds);
            return std::make_unique<FakeTransport>(script_);
        };
        s.emit_event = [this](std::string_view name, const json::Value& payload) -> std::optional<std::string> {
            {
                const std::scoped_lock lock(mutex_);
                events_.emplace_back(std::string(name), payload);
            }
            changed_.notify_all();
            return std::nullopt;
        };
        s.session_changed = [this] {
            const std::scoped_lock lock(mutex_);
            ++session_changes_;
        };
        s.diag_start = [this](std::string_view, const std::optional<std::string>&) { ++diag_starts_; };
        s.diag_stop = [this] { ++diag_stops_; };
        s.pacing.clock = &clock_;
        s.pacing.sleep = [this](std::chrono::milliseconds d) { clock_.advance(d); };
        return s;
    }

    HidSessionState& state() {
        if (!state_) state_ = std::make_shared<HidSessionState>(services());
        return *state_;
    }

    static HidSessionStartArgs args(DeviceKinds kinds = {vokta::hid::HidDeviceKind::Keyboard,
                                                         vokta::hid::HidDeviceKind::Mouse,
                                                         vokta::hid::HidDeviceKind::Touch}) {
        HidSessionStartArgs a;
        a.device_selector = "phone-1";
        a.devices.assign(kinds.begin(), kinds.end());
        return a;
    }

    bool wait_for_event(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return !events_.empty(); });
    }

    std::vector<std::pair<std::string, json::Value>> events() {
        const std::scoped_lock lock(mutex_);
        return events_;
    }

    vokta::testing::FakeMonotonicClock clock_{std::chrono::steady_clock::time_point(std::chrono::hours(2))};
    std::shared_ptr<TransportScript> script_;
    std::shared_ptr<std::atomic<bool>> active_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<HidSessionState> state_;
    std::vector<DeviceKinds> opened_kinds_;
    int diag_starts_ = 0;
    int diag_stops_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<std::string, json::Value>> events_;
    int session_changes_ = 0;
};

// Holds the transport's sends until opened, so the worker's queue fills up behind the first.
class SendLatch {
public:
    void open() {
        {
            const std::scoped_lock lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    void pass() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

}  // namespace vokta::hid_session::testing
