// The USB diagnosis through the real libusb against the emulated phone: the report it writes,
// against goldens, for the phone as it plugs in and once it has become an accessory.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/build_info.hpp"
#include "desktop/base/commands/app_data_dir.hpp"
#include "desktop/base/commands/async_runtime.hpp"
#include "desktop/base/commands/testing/fake_app.hpp"
#include "desktop/diagnostics/feedback/feedback_commands.hpp"
#include "pal/libusb_backend.hpp"
#include "platform/host.hpp"
#include "testing/emulated_phone/phone_on_libusb.hpp"
#include "testing/eventually.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::feedback {
namespace {

using namespace std::chrono_literals;
using vokta::testing::emulated_phone::EmulatedPhone;

class DiagnosisOnAPhone : public ::testing::Test {
protected:
    void SetUp() override {
        app_.state().manage(runtime_);
        app_.state().manage(std::make_shared<commands::AppDataDir>(commands::AppDataDir{scratch_.path()}));
        app_.state().manage(backend_);
        phone_ = EmulatedPhone::plug_in();
        ASSERT_TRUE(vokta::testing::emulated_phone::wait_listed(*backend_, phone_->platform_id(), 10s));
    }

    void TearDown() override { runtime_->stop(); }

    // The report the command wrote, from its second line on (the first holds the time).
    std::string diagnose() {
        auto recorded = commands::testing::recorded_call("feedback_diagnose_usb", json::Value::object());
        EXPECT_TRUE(commands::dispatch(feedback_command_entries(), app_, std::move(recorded.call)));
        EXPECT_TRUE(vokta::testing::eventually([&] { return recorded.answer->has_value(); }, 30s));
        const auto answer = recorded.answer->value_or(std::pair{false, std::string("\"no answer\"")});
        EXPECT_TRUE(answer.first) << answer.second;
        const auto result = json::parse(answer.second).value_or(json::Value(nullptr));
        std::ifstream in(result["logPath"].get<std::string>(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        const std::string report = text.str();
        EXPECT_TRUE(report.starts_with("Vokta USB diagnose @ ")) << report;
        return report.substr(report.find('\n') + 1);
    }

    static std::string head() {
        return "platform=linux arch=" + std::string(platform::host_arch_name()) +
               " appVersion=" + std::string(common::kAppVersion) + "\ndevices=1\n\n";
    }

    commands::testing::FakeApp app_;
    std::shared_ptr<commands::AsyncRuntime> runtime_ = std::make_shared<commands::AsyncRuntime>(1, 1);
    std::shared_ptr<vokta_pal::UsbBackend> backend_ = vokta_pal::libusb_backend();
    vokta::testing::ScratchFolder scratch_;
    std::unique_ptr<EmulatedPhone> phone_;
};

TEST_F(DiagnosisOnAPhone, ReportsThePhoneAndThenTheAccessoryItBecomes) {
    EXPECT_EQ(
        diagnose(),
        head() +
            "[0] 04e8:6860 Galaxy Emulated (samsung) serial=EMU0001 bcdDevice=0x0400 cap=AndroidCandidate aoa=false\n"
            "    iface#0 alt0 class=0x06 sub=0x01 proto=0x01 driver=- rec=Recommended hwid=USB\\VID_04E8&PID_6860&MI_00\n"
            "    iface#1 alt0 class=0xff sub=0x42 proto=0x01 driver=- rec=Optional hwid=USB\\VID_04E8&PID_6860&MI_01\n"
            "\n");

    const auto accessory = vokta::testing::emulated_phone::activate_accessory(*backend_, *phone_, 5000ms);
    ASSERT_TRUE(accessory) << accessory.error();
    EXPECT_EQ(
        diagnose(),
        head() +
            "[0] 18d1:2d01 Galaxy Emulated (samsung) serial=EMU0001 bcdDevice=0x0400 cap=AoaAccessory aoa=true\n"
            "    iface#0 alt0 class=0xff sub=0xff proto=0x00 driver=- rec=Optional hwid=USB\\VID_18D1&PID_2D01&MI_00\n"
            "    iface#1 alt0 class=0xff sub=0x42 proto=0x01 driver=- rec=Optional hwid=USB\\VID_18D1&PID_2D01&MI_01\n"
            "\n");
}

}  // namespace
}  // namespace vokta::feedback
