#include "desktop/usb/devices/accessory_commands.hpp"

#include "desktop/usb/devices/activation_journal.hpp"
#include "desktop/usb/devices/usb_commands_test_support.hpp"
#include "desktop/usb/hid_transport/hid_transport.hpp"
#include "pal/accessory.hpp"

namespace vokta::devices {
namespace {

using testing::Answer;
using vokta_pal::UsbCapability;

constexpr std::string_view kPhone = "bus-001/addr-005/port-2";
constexpr std::string_view kAccessory = "bus-001/addr-011/port-2";

struct RecordingJournal : devices::ActivationJournal {
    void append(const devices::ActivationJournalEntry& entry) override { entries.push_back(entry); }
    std::vector<devices::ActivationJournalEntry> entries;
};

// A transport that accepts everything, for a session that only has to be there.
class IdleTransport final : public hid_transport::HidTransport {
public:
    void bind_closed_flag(hid_transport::ClosedFlag) override {}
    std::expected<void, hid_transport::HidSendError> send_report(std::uint16_t,
                                                                 std::span<const std::uint8_t>) override {
        return {};
    }
    std::expected<void, std::string> rebuild() override { return {}; }
    std::optional<hid_transport::MovePace> move_pace() override { return std::nullopt; }
    void set_send_context(std::optional<hid_transport::SendContext>) override {}
    void close() override {}
};

class AccessoryCommands : public testing::UsbCommands {
protected:
    AccessoryCommands() {
        backend->on_transfer =
            [this](
                const vokta_pal::UsbControlRequest& request) -> std::expected<vokta_pal::Bytes, vokta_pal::UsbError> {
            if (failing_request == request.request) return std::unexpected(vokta_pal::usb_error_from_libusb(-7));
            if (request.request == vokta_pal::aoa_request::kGetProtocol) return protocol;
            return vokta_pal::Bytes{};
        };
        app.state().manage<devices::ActivationJournal>(journal);
    }

    void list(std::uint16_t pid, UsbCapability capability, std::string_view id = kPhone) {
        auto device = vokta_pal::testing::make_device(pid >= 0x2D00 ? 0x18D1 : 0x04E8, pid, std::string(id), "R58M");
        device.capability = capability;
        listed.push_back(device);
    }

    std::vector<std::string> diag_codes() {
        std::vector<std::string> out;
        for (const auto& sent : app.emitted) {
            EXPECT_EQ(sent.event, "vokta://diag");
            const auto code = (*json::parse(sent.payload))["code"];
            out.push_back(code.is_null() ? "null" : code.get<std::string>());
        }
        return out;
    }

    vokta_pal::Bytes protocol{2, 0};
    std::optional<std::uint8_t> failing_request;
    std::shared_ptr<RecordingJournal> journal = std::make_shared<RecordingJournal>();
};

TEST_F(AccessoryCommands, LookupFailuresAreTheCommandErrors) {
    manage();
    list(0x6860, UsbCapability::AndroidCandidate);
    for (const auto* name : {"activate_aoa", "test_hid_keyboard", "check_aoa_support"}) {
        EXPECT_EQ(call(name, R"({"args":{"platformId":"bus-009/addr-001"}})"),
                  (Answer{false, R"("no device with platform_id bus-009/addr-001")"}))
            << name;
        list_error = vokta_pal::UsbError{vokta_pal::UsbErrorKind::Io, "Io", -1};
        EXPECT_EQ(call(name, R"({"args":["bus-009/addr-001"]})"),
                  (Answer{false, R"j("enumerate failed: usb error [Io]: Io (native_code=Some(-1))")j"}))
            << name;
        list_error.reset();
        const auto [ok, text] = call(name, R"({"args":{"platformId":7}})");
        EXPECT_FALSE(ok);
        EXPECT_NE(text.find("invalid args `args` for command"), std::string::npos) << text;
    }
    EXPECT_TRUE(app.emitted.empty());
    EXPECT_TRUE(journal->entries.empty());
    EXPECT_TRUE(backend->sent.empty());
}

TEST_F(AccessoryCommands, ActivationJournalsAndAnswersTheNewId) {
    struct Case {
        std::string name;
        std::uint16_t pid;
        std::string args;
        bool appears;
        Answer answer;
        std::optional<std::string> journal_code;
        std::size_t transfers;
        std::vector<std::string> diag_codes;  // first and last
        std::chrono::milliseconds waited;
    };
    const Case cases[] = {
        {"activated",
         0x6860,
         R"({"args":{"platformId":"bus-001/addr-005/port-2","reenumMs":5000}})",
         true,
         {true, R"({"vid":6353,"pid":11521,"platform_id":"bus-001/addr-011/port-2","serial":"R58M"})"},
         std::nullopt,
         8,
         {"aoa.get_protocol.ok", "aoa.reenumerated"},
         std::chrono::milliseconds(0)},
        {"default wait of 3000 ms",
         0x6860,
         R"({"args":{"platformId":"bus-001/addr-005/port-2"}})",
         false,
         {false, R"j("device did not re-enumerate as AOA within 3000 ms")j"},
         "device did not re-enumerate as AOA within 3000 ms",
         8,
         {"aoa.get_protocol.ok", "aoa.reenum_timeout"},
         std::chrono::milliseconds(3000)},
        {"already an accessory",
         0x2D00,
         R"({"args":["bus-001/addr-005/port-2"]})",
         false,
         {false, R"j("device bus-001/addr-005/port-2 is already in AOA mode (pid=0x2d00)")j"},
         "device bus-001/addr-005/port-2 is already in AOA mode (pid=0x2d00)",
         0,
         {"aoa.already_active", "aoa.already_active"},
         std::chrono::milliseconds(0)},
    };
    manage();
    bool appears = false;
    backend->on_enumerate =
        [this, &appears](int) -> std::expected<std::vector<vokta_pal::UsbDeviceInfo>, vokta_pal::UsbError> {
        auto out = listed;
        const bool started = !backend->sent.empty() && backend->sent.back().request == vokta_pal::aoa_request::kStart;
        if (appears && started) {
            auto accessory = vokta_pal::testing::make_device(0x18D1, 0x2D01, std::string(kAccessory), "R58M");
            accessory.capability = UsbCapability::AoaAccessory;
            out.push_back(accessory);
        }
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        listed.clear();
        journal->entries.clear();
        app.emitted.clear();
        backend->sent.clear();
        appears = c.appears;
        list(c.pid, c.pid >= 0x2D00 ? UsbCapability::AoaAccessory : UsbCapability::AndroidCandidate);
        const auto started = backend->clock.now();
        EXPECT_EQ(call("activate_aoa", c.args), c.answer);
        EXPECT_EQ(backend->sent.size(), c.transfers);
        ASSERT_EQ(journal->entries.size(), 1u);
        const auto& entry = journal->entries[0];
        EXPECT_EQ(entry.outcome, c.journal_code ? "fail" : "ok");
        EXPECT_EQ(entry.code, c.journal_code);
        EXPECT_EQ(entry.instance_id, kPhone);
        EXPECT_EQ(entry.event_id.size(), 36u);
        EXPECT_GE(backend->clock.now() - started, c.waited);
        const auto codes = diag_codes();
        ASSERT_FALSE(codes.empty());
        EXPECT_EQ((std::vector<std::string>{codes.front(), codes.back()}), c.diag_codes);
        EXPECT_EQ(codes.size(), c.transfers == 0 ? 1u : 9u);
    }
}

TEST_F(AccessoryCommands, KeyboardTestAnswers) {
    struct Case {
        std::string name;
        std::optional<vokta_pal::UsbOpenErrorKind> open_error;
        std::optional<std::uint8_t> failing_request;
        std::string answer;
    };
    const Case cases[] = {
        {"passes", std::nullopt, std::nullopt, R"({"ok":true,"totalSteps":4,"maxStepMicros":10,"code":null})"},
        {"winusb not bound", vokta_pal::UsbOpenErrorKind::WinUsbNotBound, std::nullopt,
         R"({"ok":false,"totalSteps":null,"maxStepMicros":null,"code":"hid_winusb_not_bound"})"},
        {"device busy", vokta_pal::UsbOpenErrorKind::DeviceBusy, std::nullopt,
         R"({"ok":false,"totalSteps":null,"maxStepMicros":null,"code":"hid_device_busy"})"},
        {"step times out", std::nullopt, vokta_pal::aoa_request::kSetHidReportDescriptor,
         R"({"ok":false,"totalSteps":null,"maxStepMicros":null,"code":"hid_timeout"})"},
    };
    manage();
    list(0x2D01, UsbCapability::AoaAccessory);
    for (const auto& c : cases) {
        if (c.open_error) {
            backend->open_error = vokta_pal::UsbOpenError{*c.open_error, std::string(kPhone), "NotSupported", -12};
        } else {
            backend->open_error.reset();
        }
        failing_request = c.failing_request;
        EXPECT_EQ(call("test_hid_keyboard", R"({"args":{"platformId":"bus-001/addr-005/port-2"}})"),
                  (Answer{true, c.answer}))
            << c.name;
    }
    EXPECT_EQ(backend->opened, backend->closed);
}

TEST_F(AccessoryCommands, KeyboardTestIsRefusedOnThePhoneOfARunningAccessorySession) {
    hid_session::SessionServices services;
    services.usb_backend = backend;
    services.open_accessory = [](const vokta_pal::UsbDeviceId&, const hid_session::DeviceKinds&)
        -> std::expected<std::unique_ptr<hid_transport::HidTransport>, std::string> {
        return std::make_unique<IdleTransport>();
    };
    manage(std::move(services));
    list(0x2D01, UsbCapability::AoaAccessory, kAccessory);
    list(0x2D01, UsbCapability::AoaAccessory, "bus-002/addr-003");
    hid_session::HidSessionStartArgs start;
    start.device_selector = std::string(kAccessory);
    start.devices = {vokta::hid::HidDeviceKind::Keyboard};
    ASSERT_TRUE(session->start_session(start));
    const std::size_t sent_before = backend->sent.size();

    EXPECT_EQ(call("test_hid_keyboard", R"({"args":{"platformId":"bus-001/addr-011/port-2"}})"),
              (Answer{false, R"("hid_session_running")"}));
    EXPECT_EQ(backend->sent.size(), sent_before);
    EXPECT_EQ(call("test_hid_keyboard", R"({"args":{"platformId":"bus-002/addr-003"}})").first, true);
    session->stop_command();
    EXPECT_EQ(call("test_hid_keyboard", R"({"args":{"platformId":"bus-001/addr-011/port-2"}})").first, true);
}

TEST_F(AccessoryCommands, SupportCheck) {
    struct Case {
        std::string name;
        std::uint16_t pid;
        std::optional<vokta_pal::UsbOpenErrorKind> open_error;
        vokta_pal::Bytes protocol;
        std::optional<std::uint8_t> failing_request;
        std::string answer;
        std::size_t transfers;
    };
    const Case cases[] = {
        {"accessory pid",
         0x2D05,
         std::nullopt,
         {},
         std::nullopt,
         R"({"status":"supported","version":2,"reason":null})",
         0},
        {"protocol 2",
         0x6860,
         std::nullopt,
         {2, 0},
         std::nullopt,
         R"({"status":"supported","version":2,"reason":null})",
         1},
        {"protocol 1",
         0x6860,
         std::nullopt,
         {1, 0},
         std::nullopt,
         R"({"status":"not_supported","version":1,"reason":null})",
         1},
        {"short answer",
         0x6860,
         std::nullopt,
         {2},
         std::nullopt,
         R"({"status":"not_supported","version":0,"reason":null})",
         1},
        {"transfer fails",
         0x6860,
         std::nullopt,
         {2, 0},
         vokta_pal::aoa_request::kGetProtocol,
         R"({"status":"not_supported","version":0,"reason":null})",
         1},
        {"permission denied",
         0x6860,
         vokta_pal::UsbOpenErrorKind::PermissionDenied,
         {2, 0},
         std::nullopt,
         R"({"status":"cannot_open","version":null,"reason":"permission_denied"})",
         0},
    };
    manage();
    for (const auto& c : cases) {
        listed.clear();
        list(c.pid, c.pid >= 0x2D00 ? UsbCapability::AoaAccessory : UsbCapability::AndroidCandidate);
        backend->sent.clear();
        backend->open_error.reset();
        if (c.open_error)
            backend->open_error = vokta_pal::UsbOpenError{*c.open_error, std::string(kPhone), "Access", -3};
        protocol = c.protocol;
        failing_request = c.failing_request;
        EXPECT_EQ(call("check_aoa_support", R"({"args":{"platformId":"bus-001/addr-005/port-2"}})"),
                  (Answer{true, c.answer}))
            << c.name;
        EXPECT_EQ(backend->sent.size(), c.transfers) << c.name;
    }
    EXPECT_TRUE(app.emitted.empty());
    EXPECT_EQ(backend->opened, backend->closed);
}

}  // namespace
}  // namespace vokta::devices
