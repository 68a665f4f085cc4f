// The device and accessory commands over the real libusb against the emulated phone.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "desktop/bridge/esp32_route/data_route_policy.hpp"
#include "desktop/usb/devices/activation_journal.hpp"
#include "desktop/usb/devices/driver_journal_activations.hpp"
#include "desktop/usb/devices/rejected_index.hpp"
#include "desktop/usb/devices/usb_commands_test_support.hpp"
#include "desktop/usb/hid_session/hid_session_state.hpp"
#include "pal/libusb_backend.hpp"
#include "testing/emulated_phone/emulated_phone.hpp"
#include "testing/eventually.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::devices {
namespace {

using namespace std::chrono_literals;
using vokta::testing::emulated_phone::EmulatedPhone;
using vokta::testing::emulated_phone::PhoneBehaviour;

class CommandsOnAPhone : public ::testing::Test {
protected:
    void SetUp() override {
        PhoneBehaviour behaviour;
        behaviour.serial = "DC" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
        phone_ = EmulatedPhone::plug_in(behaviour);
        hid_session::SessionServices services;
        services.usb_backend = vokta_pal::libusb_backend();
        app_.state().manage(std::make_shared<hid_session::HidSessionState>(std::move(services)));
        app_.state().manage(std::make_shared<RejectedDeviceStore>());
        app_.state().manage(std::make_shared<esp32_route::DataRoutePolicyState>());
        app_.state().manage<ActivationJournal>(activation_journal(journal_));
        // The bus lists the phone once its node is set up.
        (void)vokta::testing::eventually([&] { return snapshot()["phoneCount"] == 1; }, 10s, 5ms);
    }

    std::pair<bool, json::Value> call(std::string name, const json::Value& args) {
        auto recorded = commands::testing::recorded_call(std::move(name), args);
        EXPECT_TRUE(commands::dispatch(testing::usb_command_entries(), app_, std::move(recorded.call)));
        const auto answer = recorded.answer->value_or(std::pair{false, std::string("\"no answer\"")});
        return {answer.first, *json::parse(answer.second)};
    }

    json::Value snapshot() { return call("device_snapshot", json::Value::object()).second; }

    json::Value for_phone(const std::string& platform_id) {
        json::Value args = json::Value::object();
        args["args"] = json::Value::object();
        args["args"]["platformId"] = platform_id;
        return args;
    }

    commands::testing::FakeApp app_;
    std::unique_ptr<EmulatedPhone> phone_;
    vokta::testing::ScratchFolder scratch_;
    std::shared_ptr<journal::DriverJournal> journal_ = journal::init_journal(scratch_.path() / "diagnostics",
                                                                             std::nullopt);
};

TEST_F(CommandsOnAPhone, ChecksActivatesAndTestsThePhoneAsTheSnapshotFollows) {
    const auto before = snapshot();
    ASSERT_EQ(before["phoneCount"], 1) << before.dump();
    EXPECT_EQ(before["state"], "unactivated");
    EXPECT_EQ(before["phones"][0]["name"], "Samsung Galaxy Emulated");
    EXPECT_EQ(before["primaryPlatformId"], phone_->platform_id());

    EXPECT_EQ(call("check_aoa_support", for_phone(phone_->platform_id())),
              (std::pair{true, *json::parse(R"({"reason":null,"status":"supported","version":2})")}));

    const std::string asked = phone_->platform_id();
    const auto [activated, id] = call("activate_aoa", for_phone(asked));
    ASSERT_TRUE(activated) << id.dump();
    EXPECT_EQ(id["vid"], 0x18D1);
    EXPECT_EQ(id["platform_id"], phone_->platform_id());
    const std::string accessory = id["platform_id"];
    const auto journaled = journal::read_journal(*journal_, 100);
    ASSERT_EQ(journaled.size(), 1u);
    EXPECT_EQ(journaled[0].event, journal::DriverJournalEvent::AoaReenumerate);
    EXPECT_EQ(journaled[0].outcome, journal::DriverJournalOutcome::Ok);
    EXPECT_EQ(journaled[0].code, std::nullopt);
    EXPECT_EQ(journaled[0].instance_id, asked);

    const auto after = snapshot();
    EXPECT_EQ(after["state"], "ready");
    EXPECT_EQ(after["phones"][0]["state"], "ready");
    EXPECT_EQ(after["primaryPlatformId"], accessory);

    const auto [tested, result] = call("test_hid_keyboard", for_phone(accessory));
    ASSERT_TRUE(tested) << result.dump();
    EXPECT_EQ(result["ok"], true);
    EXPECT_EQ(result["totalSteps"], 4);
    EXPECT_FALSE(phone_->hid_devices().at(1).registered);

    const std::scoped_lock lock(app_.mutex_);
    ASSERT_FALSE(app_.emitted.empty());
    for (const auto& sent : app_.emitted) EXPECT_EQ(sent.event, "vokta://diag");
}

}  // namespace
}  // namespace vokta::devices
