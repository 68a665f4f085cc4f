#include "desktop/usb/hid_session/hid_session_commands.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include <nlohmann/json.hpp>

#include "common/log/testing.hpp"
#include "desktop/base/commands/dispatcher.hpp"
#include "desktop/base/commands/testing/fake_app.hpp"
#include "desktop/usb/hid_session/hid_session_state.hpp"
#include "desktop/usb/hid_stream/report_stream.hpp"
#include "desktop/usb/hid_stream/stream_test_client.hpp"

namespace vokta::hid_session {
namespace {

using Answer = std::pair<bool, std::string>;
using Bytes = std::vector<std::uint8_t>;

struct Sent {
    std::uint16_t kind;
    Bytes bytes;
    friend bool operator==(const Sent&, const Sent&) = default;
};

// Records what the session's worker hands the link.
struct SentLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Sent> sent;

    bool wait_for(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return sent.size() >= count; });
    }
};

class RecordingTransport final : public hid_transport::HidTransport {
public:
    explicit RecordingTransport(std::shared_ptr<SentLog> log) : log_(std::move(log)) {}
    void bind_closed_flag(hid_transport::ClosedFlag) override {}
    std::expected<void, hid_transport::HidSendError> send_report(std::uint16_t kind,
                                                                 std::span<const std::uint8_t> report) override {
        {
            const std::scoped_lock lock(log_->mutex);
            log_->sent.push_back({kind, Bytes(report.begin(), report.end())});
        }
        log_->changed.notify_all();
        return {};
    }
    std::expected<void, std::string> rebuild() override { return {}; }
    std::optional<hid_transport::MovePace> move_pace() override { return std::nullopt; }
    void set_send_context(std::optional<hid_transport::SendContext>) override {}
    void close() override {}

private:
    std::shared_ptr<SentLog> log_;
};

class HidSessionCommands : public ::testing::Test {
protected:
    void manage() {
        hid_session::SessionServices services;
        services.find_device = [](const std::string& id) -> std::optional<vokta_pal::UsbDeviceId> {
            if (id != "phone-1") return std::nullopt;
            return vokta_pal::UsbDeviceId{0x18D1, 0x2D01, id, "S1"};
        };
        services.open_accessory = [this](const vokta_pal::UsbDeviceId&, const hid_session::DeviceKinds&)
            -> std::expected<std::unique_ptr<hid_transport::HidTransport>, std::string> {
            opened.push_back("aoa");
            return std::make_unique<RecordingTransport>(sent);
        };
        services.open_serial =
            [this](const std::string& port,
                   const hid_session::DeviceKinds&) -> std::expected<hid_session::OpenedTransport, std::string> {
            opened.push_back(port);
            return hid_session::OpenedTransport{std::make_unique<RecordingTransport>(sent), nullptr, 0};
        };
        services.open_stream = hid_stream::stream_opener();
        services.emit_event = [this](std::string_view name, const json::Value& payload) -> std::optional<std::string> {
            {
                const std::scoped_lock lock(sent->mutex);
                events.emplace_back(std::string(name), json::to_string(payload));
            }
            sent->changed.notify_all();
            return std::nullopt;
        };
        state = std::make_shared<hid_session::HidSessionState>(std::move(services));
        app.state().manage(state);
    }

    Answer call(std::string name, std::string_view args = "{}") {
        auto recorded = commands::testing::recorded_call(std::move(name), *json::parse(args));
        EXPECT_TRUE(commands::dispatch(hid_session_command_entries(), app, std::move(recorded.call)));
        return recorded.answer->value_or(Answer{false, "no answer"});
    }

    commands::testing::FakeApp app;
    std::shared_ptr<SentLog> sent = std::make_shared<SentLog>();
    std::vector<std::string> opened;
    std::vector<std::pair<std::string, std::string>> events;  // guarded by sent->mutex
    std::shared_ptr<hid_session::HidSessionState> state;
};

constexpr const char* kCommands[] = {"hid_session_start", "hid_session_stop", "hid_send_touch", "hid_send_mouse",
                                     "hid_send_key"};

TEST_F(HidSessionCommands, NeedTheSessionState) {
    for (const char* name : kCommands) {
        const auto [ok, text] = call(name, R"({"args": {"deviceSelector": "phone-1", "devices": []}, "report": []})");
        EXPECT_FALSE(ok) << name;
        EXPECT_NE(text.find("state not managed for field `hid`"), std::string::npos) << text;
    }
}

TEST_F(HidSessionCommands, StartAnswersTheStreamEndpointOrTheRefusal) {
    struct Case {
        const char* name;
        const char* payload;
        std::optional<std::string> opened;  // the link the start opened; none: refused
        const char* error_fragment;
    };
    const Case cases[] = {
        {"phone without transport", R"({"args": {"deviceSelector": "phone-1", "devices": ["touch"]}})", "aoa", ""},
        {"bridge on a serial port",
         R"({"args": {"deviceSelector": "esp32", "devices": ["touch"], "transport": {"kind": "serial", "port": "COM7"}}})",
         "COM7", ""},
        {"array form",
         R"({"args": ["phone-1", [{"touch": null}, "keyboard", "keyboard"], {"kind": "aoa"}, false, "me"]})", "aoa",
         ""},
        {"unknown keys ignored", R"({"args": {"deviceSelector": "phone-1", "devices": ["mouse"], "extra": 1}})", "aoa",
         ""},
        {"bridge without transport", R"({"args": {"deviceSelector": "esp32", "devices": ["touch"]}})", std::nullopt,
         R"("device_not_found")"},
        {"no devices", R"({"args": {"deviceSelector": "phone-1", "devices": []}})", std::nullopt,
         R"("no_devices_requested")"},
        {"null transport", R"({"args": {"deviceSelector": "phone-1", "devices": ["touch"], "transport": null}})",
         std::nullopt, "invalid type: null, expected internally tagged enum TransportChoice"},
        {"null transport in the array form", R"({"args": ["phone-1", ["touch"], null]})", std::nullopt,
         "invalid type: null, expected internally tagged enum TransportChoice"},
        {"unknown transport kind",
         R"({"args": {"deviceSelector": "phone-1", "devices": ["touch"], "transport": {"kind": "usb"}}})", std::nullopt,
         "unknown variant `usb`, expected one of `aoa`, `serial`"},
        {"serial without port",
         R"({"args": {"deviceSelector": "esp32", "devices": ["touch"], "transport": {"kind": "serial"}}})",
         std::nullopt, "missing field `port`"},
        {"perf logging as a string",
         R"({"args": {"deviceSelector": "phone-1", "devices": ["touch"], "runtimePerfLogging": "yes"}})", std::nullopt,
         "invalid args `args` for command `hid_session_start`: invalid type: string"},
        {"array form too short", R"({"args": ["phone-1"]})", std::nullopt, "invalid length 1"},
        {"no args", "{}", std::nullopt, "command hid_session_start missing required key args"},
    };
    manage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        const auto [ok, text] = call("hid_session_start", c.payload);
        ASSERT_EQ(ok, c.opened.has_value()) << text;
        if (!ok) {
            EXPECT_NE(text.find(c.error_fragment), std::string::npos) << text;
            EXPECT_TRUE(opened.empty());
            continue;
        }
        EXPECT_EQ(opened, std::vector<std::string>{*c.opened});
        EXPECT_THAT(text, ::testing::MatchesRegex(
                              R"(\{"stream":\{"url":"ws://127\.0\.0\.1:[0-9]+/hid","token":"[0-9a-f]{32}"\}\})"))
            << text;
        EXPECT_EQ(call("hid_session_start", c.payload), (Answer{false, R"("session_already_running")"}));
        EXPECT_EQ(call("hid_session_stop"), (Answer{true, "null"}));
    }
}

TEST_F(HidSessionCommands, ARefusedStartIsLoggedByItsCodeWithoutTheArguments) {
    struct Case {
        const char* name;
        const char* payload;
        const char* code;
    };
    // "Zyx" marks the arguments the web app sent; the decoder's message quotes them.
    const Case cases[] = {
        {"unknown phone", R"({"args": {"deviceSelector": "Zyx-phone", "devices": ["touch"]}})", "device_not_found"},
        {"unknown transport kind",
         R"({"args": {"deviceSelector": "phone-1", "devices": ["touch"], "transport": {"kind": "Zyx-link"}}})",
         "invalid args `args` for command `hid_session_start`"},
    };
    manage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log::testing::CapturedLog log;
        ASSERT_FALSE(call("hid_session_start", c.payload).first);
        const auto logged = log.find_all("command failed");
        ASSERT_EQ(logged.size(), 1U) << log::testing::describe(log.events());
        EXPECT_EQ(logged[0].level, log::Level::Warn);
        EXPECT_EQ(logged[0].field("command"), "hid_session_start");
        EXPECT_EQ(logged[0].field("code"), c.code);
        EXPECT_EQ(log::testing::describe(log.events()).find("Zyx"), std::string::npos)
            << log::testing::describe(log.events());
    }
    log::testing::CapturedLog log;
    ASSERT_TRUE(call("hid_session_start", R"({"args": {"deviceSelector": "phone-1", "devices": ["touch"]}})").first);
    EXPECT_TRUE(log.find_all("command failed").empty()) << log::testing::describe(log.events());
    EXPECT_EQ(call("hid_session_stop"), (Answer{true, "null"}));
}

TEST_F(HidSessionCommands, SendCommandsNeedARunningSessionAndPassBytesUnchanged) {
    manage();
    for (const char* name : {"hid_send_touch", "hid_send_mouse", "hid_send_key"}) {
        EXPECT_EQ(call(name, R"({"report": [0, 0, 0, 0, 0, 0, 0, 0]})"), (Answer{false, R"("session_not_running")"}))
            << name;
    }
    for (const char* report : {"[256]", "[-1]", "[1.5]", R"("00")"}) {
        const auto [ok, text] = call("hid_send_touch", std::string(R"({"report": )") + report + "}");
        EXPECT_FALSE(ok) << report;
        EXPECT_TRUE(text.starts_with(R"("invalid args `report` for command `hid_send_touch`)")) << text;
    }
    EXPECT_EQ(call("hid_send_key", "{}"), (Answer{false, R"("command hid_send_key missing required key report")"}));

    ASSERT_TRUE(call("hid_session_start",
                     R"({"args": {"deviceSelector": "phone-1", "devices": ["keyboard", "mouse", "touch"]}})")
                    .first);
    EXPECT_EQ(call("hid_send_key", R"({"report": [0, 0, 4, 0, 0, 0, 0, 0]})"), (Answer{true, "null"}));
    EXPECT_EQ(call("hid_send_mouse", R"({"report": [1, 0, 0, 0, 0, 0]})"), (Answer{true, "null"}));
    EXPECT_EQ(call("hid_send_touch", R"({"report": [7, 8, 9]})"), (Answer{true, "null"}));
    ASSERT_TRUE(sent->wait_for(3));
    {
        const std::scoped_lock lock(sent->mutex);
        EXPECT_EQ(sent->sent[0], (Sent{1, {0, 0, 4, 0, 0, 0, 0, 0}}));
        EXPECT_EQ(sent->sent[1], (Sent{2, {1, 0, 0, 0, 0, 0}}));
        EXPECT_EQ(sent->sent[2], (Sent{3, {7, 8, 9}}));
    }
    EXPECT_EQ(call("hid_session_stop"), (Answer{true, "null"}));
    EXPECT_EQ(call("hid_session_stop"), (Answer{true, "null"}));
    EXPECT_EQ(call("hid_send_key", R"({"report": [0, 0, 0, 0, 0, 0, 0, 0]})"),
              (Answer{false, R"("session_not_running")"}));
}

TEST_F(HidSessionCommands, TheStartedStreamFeedsTheSessionAndReportsItsFailures) {
    manage();
    const auto [ok, text] = call("hid_session_start",
                                 R"({"args": {"deviceSelector": "phone-1", "devices": ["keyboard"]}})");
    ASSERT_TRUE(ok) << text;
    const auto answer = *json::parse(text);
    const std::string url = answer["stream"]["url"];
    const auto port = static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));

    hid_stream::testing::StreamClient client;
    ASSERT_FALSE(client.connect(port));
    ASSERT_FALSE(client.send_text(answer["stream"]["token"].get<std::string>()));
    ASSERT_FALSE(client.send_binary({0x4B, 1, 1, 8, 0, 0, 4, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(sent->wait_for(1));
    ASSERT_FALSE(client.send_binary({0x4B, 1, 1, 7, 0, 0, 4, 0, 0, 0, 0}));
    {
        std::unique_lock lock(sent->mutex);
        ASSERT_TRUE(sent->changed.wait_for(lock, std::chrono::seconds(10), [&] { return events.size() >= 2; }));
        EXPECT_EQ(sent->sent.front(), (Sent{1, {0, 0, 4, 0, 0, 0, 0, 0}}));
        EXPECT_EQ(events[0], (std::pair<std::string, std::string>{
                                 "vokta://hid-session",
                                 R"({"code":"hid_stream_bad_frame","message":"Invalid HID stream frame"})"}));
        EXPECT_EQ(events[1].second, R"({"code":"hid_stream_disconnected","message":"HID stream disconnected"})");
    }
    EXPECT_EQ(call("hid_session_stop"), (Answer{true, "null"}));
    hid_stream::testing::StreamClient late;
    EXPECT_TRUE(late.connect(port));
}

}  // namespace
}  // namespace vokta::hid_session
