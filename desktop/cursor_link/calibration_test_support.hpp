#pragma once
// A cursor link with the phone app double paired and linked over loopback, a recording HID
// session for the raw test's taps, and the raw test's log file read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "desktop/cursor_link/link_test_support.hpp"
#include "desktop/cursor_link/pairing.hpp"
#include "testing/phone_app/phone_app.hpp"

namespace vokta::cursor_link::testing {

namespace phone = vokta::testing::phone_app;

// The HID session as the raw test sees it: every report sent, with its time, and every stop.
struct RecordingHid {
    struct Sent {
        std::chrono::steady_clock::time_point at;
        std::uint16_t hid_id = 0;
        std::vector<std::uint8_t> report;
    };
    std::mutex mutex;
    std::vector<Sent> sent;
    int stops = 0;
    bool active = true;

    std::vector<Sent> reports() {
        const std::scoped_lock lock(mutex);
        return sent;
    }
    int stop_count() {
        const std::scoped_lock lock(mutex);
        return stops;
    }
};

inline RawTestServices recording_services(const std::shared_ptr<RecordingHid>& hid) {
    RawTestServices services;
    services.hid_active = [hid] {
        const std::scoped_lock lock(hid->mutex);
        return hid->active;
    };
    services.hid_owned_by = [](std::string_view) { return false; };
    services.send_report = [hid](std::uint16_t id,
                                 std::span<const std::uint8_t> report) -> std::expected<void, std::string> {
        const std::scoped_lock lock(hid->mutex);
        if (!hid->active) return std::unexpected(std::string("session_not_running"));
        hid->sent.push_back({std::chrono::steady_clock::now(), id, {report.begin(), report.end()}});
        return {};
    };
    services.describe_transport = [] { return std::string("transport route=lan hid=fake"); };
    return services;
}

class LinkedPhone {
public:
    LinkedPhone()
        : rig(true, nullptr, recording_services(hid), [hid = hid] {
              const std::scoped_lock lock(hid->mutex);
              ++hid->stops;
          }) {
        link_phone();
    }

    // With the raw test's services and HID stop of the caller's making; `hid` records nothing.
    LinkedPhone(const RawTestWiring& raw_test, std::function<void()> stop_hid_session,
                const platform::MonotonicClock* link_clock = nullptr)
        : rig(true, nullptr, raw_test, std::move(stop_hid_session), link_clock) {
        link_phone();
    }

    // The calibration session the raw test would open.
    void open_cal_session(const std::string& sid) { rig.state->lock()->cal_session = CalSession{sid, {}, {}, 0}; }

    // The lines of the raw test's log files, in file order, without their time columns.
    std::vector<std::string> log_lines() {
        std::vector<std::string> out;
        const auto folder = *rig.files.files.app_data_dir / "ruzadi-raw-test-logs";
        if (!std::filesystem::exists(folder)) return out;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            std::ifstream file(entry.path());
            std::string line;
            while (std::getline(file, line)) {
                const auto tag = line.find("] ");
                out.push_back(tag == std::string::npos ? line : line.substr(tag - 4));
            }
        }
        return out;
    }

    std::shared_ptr<RecordingHid> hid = std::make_shared<RecordingHid>();
    LinkRig rig;
    std::optional<phone::PhoneApp> app;

private:
    // Pairs the phone app double and waits for the desktop's HI.
    void link_phone() {
        rig.state->set_upload_port(8421);
        phone::PhoneAppOptions options{.desktop_port = rig.port};
        options.profile.hello.device_key = "dk-calibration";
        options.profile.keepalive = std::nullopt;
        app.emplace(options);
        auto offer = start_pairing_offer(*rig.link);
        if (!offer) throw std::runtime_error(offer.error());
        const auto mark = app->received_count();
        app->hello_with_code(offer->manual_code);
        if (!app->wait_for<phone::HiReply>(std::chrono::seconds(5), mark)) throw std::runtime_error("no HI");
    }
};

}  // namespace vokta::cursor_link::testing
