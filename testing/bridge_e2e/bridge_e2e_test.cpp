// The bridge in the user's hands, end to end: the bridge firmware double on a pseudo-terminal
// behind a CH340 on the emulated bus, so that every program of the test finds it through the
// machine's own serial port listing.
// - The command path, in this process: the web app's commands list the adapter, probe the board
//   to "ready", and a HID session on the listed port carries touch reports that the firmware
//   decodes byte for byte.
// - The real program under Xvfb, once in each language: the web app chooses the bridge by itself
//   and probes it, a flash through the stand-in flashing tool runs its steps and the board is
//   probed again, the Diagnostics bridge cards ask the board for its name, and the USB screen,
//   the Phone App page's iOS variant and the Diagnostics page (a screenful at a time, the bridge
//   cards among them) are pictured in the build tree (screenshots/bridge_e2e/<view>-<language>.png).
// - The Play panel over the bridge: Alt+S starts the mapping session on the bridge's port with no
//   phone on USB, the road's tap key held through XTest reaches the firmware as a touch report at
//   the profile's point, and Alt+X ends the session with no contact down.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/json/decode.hpp"
#include "common/json/value.hpp"
#include "desktop/base/commands/async_runtime.hpp"
#include "desktop/base/commands/testing/fake_app.hpp"
#include "desktop/bridge/firmware/firmware_bundle.hpp"
#include "desktop/bridge/serial_link/serial_link.hpp"
#include "desktop/usb/bridge_board/serial_port_commands.hpp"
#include "desktop/usb/bridge_board/serial_ports.hpp"
#include "desktop/usb/hid_session/hid_session_state.hpp"
#include "desktop/usb/hid_session/serial_opener.hpp"
#include "platform/child_process.hpp"
#include "platform/environment.hpp"
#include "testing/bridge_firmware/bridge_firmware.hpp"
#include "testing/case_names.hpp"
#include "testing/display/screenshot.hpp"
#include "testing/emulated_phone/serial_adapter.hpp"
#include "testing/eventually.hpp"
#include "testing/hid_reports/contact_tracker.hpp"
#include "testing/hid_reports/hid_reports.hpp"
#include "testing/road/road.hpp"
#include "testing/road/road_profile.hpp"
#include "testing/road/window_look.hpp"
#include "testing/scratch_folder.hpp"
#include "testing/tree_path.hpp"

namespace vokta::testing::bridge_e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Answer = std::pair<bool, std::string>;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kTouchKind = 3;

bool sanitized() { return platform::env()->get("ASAN_OPTIONS").has_value(); }

// The firmware double behind a USB-serial adapter on the emulated bus.
struct BridgeOnUsb {
    explicit BridgeOnUsb(bridge_firmware::FirmwareBehaviour behaviour = {})
        : firmware(std::move(behaviour)),
          adapter(emulated_phone::SerialAdapter::plug_in({.pty_path = firmware.port_path()})) {}

    const std::string& port() const { return adapter->port_name(); }
    std::size_t count(std::string_view command) const {
        return static_cast<std::size_t>(
            std::ranges::count_if(firmware.commands(), [&](const auto& seen) { return seen.text == command; }));
    }
    bool received(std::string_view command) const { return count(command) > 0; }
    std::string commands() const {
        std::string out;
        for (const auto& seen : firmware.commands()) out += seen.text + "\n";
        return out;
    }

    bridge_firmware::BridgeFirmware firmware;
    std::unique_ptr<emulated_phone::SerialAdapter> adapter;
};

// A single-contact touch report: tip, contact, x and y (little-endian 32-bit), contacts down.
Bytes touch_report(bool down, std::uint32_t x, std::uint32_t y) {
    Bytes report{static_cast<std::uint8_t>(down ? 1 : 0), 0};
    for (const std::uint32_t value : {x, y}) {
        for (int shift = 0; shift < 32; shift += 8) report.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    report.push_back(static_cast<std::uint8_t>(down ? 1 : 0));
    return report;
}

class BridgeCommandPath : public ::testing::Test {
protected:
    BridgeCommandPath() {
        source->enumerate = bridge_board::system_serial_ports();
        app.state().manage(runtime);
        app.state().manage(source);
        app.state().manage(registry);
    }
    ~BridgeCommandPath() override { runtime->stop(); }

    Answer call(std::string name, const json::Value& args = json::Value::object()) {
        auto recorded = commands::testing::recorded_call(std::move(name), args);
        EXPECT_TRUE(commands::dispatch(bridge_board::serial_port_command_entries(), app, std::move(recorded.call)));
        EXPECT_TRUE(eventually([&] { return recorded.answer->has_value(); }, 60s));
        return recorded.answer->value_or(Answer{false, "no answer"});
    }

    BridgeOnUsb bridge;
    commands::testing::FakeApp app;
    std::shared_ptr<commands::AsyncRuntime> runtime = std::make_shared<commands::AsyncRuntime>(2, 2);
    std::shared_ptr<bridge_board::SerialPortSource> source = std::make_shared<bridge_board::SerialPortSource>();
    // The program's own registry: it opens only ports the machine lists.
    std::shared_ptr<serial_link::BridgeLinkRegistry> registry = std::make_shared<serial_link::BridgeLinkRegistry>(
        serial_link::system_link_environment());
};

TEST_F(BridgeCommandPath, TheAdapterIsListedProbedReadyAndCarriesTouchReportsByteForByte) {
    const auto [listed, rows] = call("hid_serial_ports_detail");
    ASSERT_TRUE(listed) << rows;
    const auto parsed = nlohmann::json::parse(rows);
    const auto row = std::ranges::find_if(parsed, [&](const auto& r) { return r["port"] == bridge.port(); });
    ASSERT_NE(row, parsed.end()) << bridge.port() << " is not among " << rows;
    EXPECT_EQ((*row)["vid"], 0x1A86);
    EXPECT_EQ((*row)["pid"], 0x7523);
    EXPECT_EQ((*row)["chip"], "CH340");
    EXPECT_EQ((*row)["recognized"], true);

    const auto [probed, status] = call("esp32_probe", json::map_object({{"port", bridge.port()}}));
    ASSERT_TRUE(probed) << status;
    EXPECT_EQ(nlohmann::json::parse(status)["status"], "ready") << status;

    // The session takes the link the probe left open.
    hid_session::SessionServices services;
    services.open_serial = hid_session::serial_opener(registry);
    const auto session = std::make_shared<hid_session::HidSessionState>(std::move(services));
    hid_session::HidSessionStartArgs args;
    args.device_selector = bridge.port();
    args.devices = {vokta::hid::HidDeviceKind::Keyboard, vokta::hid::HidDeviceKind::Mouse,
                    vokta::hid::HidDeviceKind::Touch};
    args.transport = hid_session::TransportChoice{hid_session::TransportKind::serial, bridge.port()};
    const auto started = session->start_session(args);
    ASSERT_TRUE(started) << started.error();

    const std::vector<Bytes> sent{touch_report(true, 16384, 8192), touch_report(true, 16500, 8300),
                                  touch_report(false, 16500, 8300)};
    for (const Bytes& report : sent) {
        const auto queued = session->send_direct(kTouchKind, report);
        ASSERT_TRUE(queued) << queued.error();
        // One at a time, so that the worker has no two moves to fold into one.
        const std::size_t before = &report - sent.data();
        ASSERT_TRUE(eventually([&] { return bridge.firmware.hid_reports().size() > before; }, 10s))
            << "report " << before << " never reached the bridge";
    }
    const auto received = bridge.firmware.hid_reports();
    ASSERT_EQ(received.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE("report " + std::to_string(i));
        EXPECT_EQ(received[i].kind, kTouchKind);
        EXPECT_EQ(received[i].report, sent[i]);
    }
    const auto decoded = hid_reports::decode_touches({received[0].report, received[1].report, received[2].report});
    ASSERT_TRUE(decoded);
    EXPECT_TRUE((*decoded)[0].touching);
    EXPECT_FALSE((*decoded)[2].touching);
    session->stop_command();
}

// ---------------------------------------------------------------------------------------------
// The real program.

struct LanguageCase {
    std::string name;                      // in the screenshots' names
    std::vector<std::string> environment;  // the locale the web view takes its language from
    // A locale this machine may lack, compiled into a folder of the test's (LOCPATH): the web
    // view takes its language from the C library's locale, which falls back to "C" without it.
    std::optional<std::string> locale_to_make{};
    friend void PrintTo(const LanguageCase& c, std::ostream* out) { *out << c.name; }
};

// The four images of the bridge's firmware under their installed names, in a folder named by
// VOKTA_FW_DIR.
void install_images(const fs::path& folder) {
    for (const auto& spec : firmware::firmware_segments) {
        std::string bytes(256, '\x11');
        if (spec.esp_image) {
            bytes[0] = static_cast<char>(firmware::esp_image_magic);
            bytes[3] = '\x2F';
            bytes[23] = '\0';
        }
        write_file(folder / fs::path(std::string(spec.default_path)).filename(), bytes);
    }
}

class BridgeWindow : public ::testing::TestWithParam<LanguageCase> {
protected:
    void SetUp() override {
        bridge_firmware::FirmwareBehaviour behaviour;
        behaviour.identity.profile = bridge_firmware::Profile::Ios;
        bridge_ = std::make_unique<BridgeOnUsb>(std::move(behaviour));
        install_images(scratch_.path() / "firmware");

        road::RoadSpec spec;
        spec.program = tree_path(VOKTA_EXE);
        spec.profile_json = road::road_profile_json();
        spec.plug_in_phone = false;
        if (sanitized()) {
            spec.boot_timeout = 120s;
            spec.step_timeout = 60s;
        }
        spec.environment = {"VOKTA_ESPFLASH_PATH=" + tree_path(VOKTA_ESPFLASH_STANDIN),
                            "VOKTA_ESPFLASH_STANDIN_RUNS=" + runs_file().string(),
                            "VOKTA_FW_DIR=" + (scratch_.path() / "firmware").string()};
        spec.environment.insert(spec.environment.end(), GetParam().environment.begin(), GetParam().environment.end());
        if (const auto& locale = GetParam().locale_to_make) {
            const fs::path locales = scratch_.path() / "locales";
            fs::create_directories(locales);
            const auto made = platform::run_process(
                {.argv = {"localedef", "-i", *locale, "-f", "UTF-8", (locales / (*locale + ".UTF-8")).string()},
                 .timeout = 60s});
            ASSERT_TRUE(made) << made.error().text;
            ASSERT_TRUE(fs::exists(locales / (*locale + ".UTF-8") / "LC_MESSAGES")) << made->stderr_text;
            spec.environment.push_back("LOCPATH=" + locales.string());
        }
        auto booted = road::Road::boot(std::move(spec));
        ASSERT_TRUE(booted) << booted.error();
        road_ = std::move(*booted);

        const auto folder = display::screenshot_folder(tree_path(VOKTA_SCREENSHOTS), "bridge_e2e");
        ASSERT_TRUE(folder) << folder.error().text;
        screenshots_ = *folder;
    }

    fs::path runs_file() const { return scratch_.path() / "espflash-runs.txt"; }
    std::chrono::milliseconds step_timeout() const { return road_->spec().step_timeout; }

    // Waits until the firmware has received `command`.
    ::testing::AssertionResult bridge_received(std::string_view command) {
        if (eventually([&] { return bridge_->received(command); }, step_timeout(), road::kLookAgain)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the bridge never received " << command << "; it did:\n"
                                             << bridge_->commands() << road_->failure("");
    }

    // Alt+letter in the main window (`times` presses) until its picture shows `shows`, which
    // `what` names. Every key pressed here picks a dialog, a tab or a state that a second press
    // leaves as it is, so it is pressed again while the window does not show it.
    ::testing::AssertionResult press_in_main(const char* letter, const std::string& what,
                                             const std::function<bool(const display::Picture&)>& shows, int times = 1) {
        const auto press = [&] {
            for (int i = 0; i < times; ++i) road_->press_chord("Alt_L", letter);
        };
        return press_until(press, what, shows);
    }
    template <class Press>
    ::testing::AssertionResult press_until(Press press, const std::string& what,
                                           const std::function<bool(const display::Picture&)>& shows) {
        const auto deadline = std::chrono::steady_clock::now() + step_timeout();
        while (std::chrono::steady_clock::now() < deadline) {
            press();
            if (eventually(
                    [&] {
                        const auto now = road_->picture_main();
                        return now && shows(*now);
                    },
                    3s, road::kLookAgain)) {
                return ::testing::AssertionSuccess();
            }
        }
        return ::testing::AssertionFailure() << what << " never showed\n" << road_->failure("");
    }

    // Alt+letter in the main window until the program's output holds `line` once more; pressed
    // again only while it does not, and only for a button the first press disables (Start,
    // Stop).
    ::testing::AssertionResult press_until_said(const char* letter, std::string_view line) {
        const auto said = [&] {
            const std::string output = road_->output();
            std::size_t count = 0;
            for (auto at = output.find(line); at != std::string::npos; at = output.find(line, at + 1)) ++count;
            return count;
        };
        const std::size_t before = said();
        const auto deadline = std::chrono::steady_clock::now() + step_timeout();
        while (std::chrono::steady_clock::now() < deadline) {
            road_->press_chord("Alt_L", letter);
            if (eventually([&] { return said() > before; }, 3s, road::kLookAgain)) return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "Alt+" << letter << " never brought \"" << line << "\"\n"
                                             << road_->failure("");
    }

    // The touch frames the firmware has received, from the `from`-th touch report on.
    std::vector<Bytes> touch_frames(std::size_t from = 0) const {
        std::vector<Bytes> frames;
        for (auto& received : bridge_->firmware.hid_reports()) {
            if (received.kind == kTouchKind) frames.push_back(std::move(received.report));
        }
        frames.erase(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(std::min(from, frames.size())));
        return frames;
    }
    hid_reports::TouchFold fold(std::size_t from = 0) const {
        hid_reports::TouchFold touches;
        for (const Bytes& frame : touch_frames(from)) touches.feed(frame);
        return touches;
    }

    // A picture of the main window (or `window`) named for the view and the language.
    void picture(const std::string& view, std::optional<platform::WindowId> window = std::nullopt) {
        const auto saved = road_->screenshot(screenshots_ / (view + "-" + GetParam().name + ".png"), window);
        EXPECT_TRUE(saved) << saved.error();
    }
    // The same once the window shows more than its background (a window just shown or a view
    // just changed may not have painted yet) and whatever else `shows` asks; the picture kept is
    // the one looked at.
    void painted_picture(const std::string& view, std::optional<platform::WindowId> window = std::nullopt,
                         const std::function<bool(const display::Picture&)>& shows = {}) {
        std::optional<display::Picture> shown;
        const auto painted = [&] {
            shown.reset();
            auto now = display::capture(road_->display_name(), window ? window : road_->main_window());
            if (!now || now->rgb.empty() || road::one_colour(*now)) return false;
            shown = std::move(*now);
            return !shows || shows(*shown);
        };
        EXPECT_TRUE(eventually(painted, step_timeout(), road::kLookAgain)) << view << " never painted as asked";
        if (!shown) return;
        const auto saved = display::save_png(*shown, screenshots_ / (view + "-" + GetParam().name + ".png"));
        EXPECT_TRUE(saved) << saved.error().text;
    }

    ScratchFolder scratch_;
    std::unique_ptr<BridgeOnUsb> bridge_;
    std::unique_ptr<road::Road> road_;
    fs::path screenshots_;
};

// The middle of a filled block of one colour, e.g. a button drawn in it: rows where the colour
// runs across at least `width` pixels, at least `height` of them one below the other (an
// outlined control has only two such rows).
std::optional<std::pair<unsigned, unsigned>> filled_block(const display::Picture& picture, std::uint32_t rgb,
                                                          unsigned width = 40, unsigned height = 8) {
    // GCC 12 at -O2 takes an optional row here for one read before it is set.
    bool in_block = false;
    unsigned first_row = 0;
    unsigned left = picture.width;
    unsigned right = 0;
    for (unsigned y = 0; y <= picture.height; ++y) {
        unsigned count = 0;
        unsigned row_left = picture.width;
        unsigned row_right = 0;
        for (unsigned x = 0; y < picture.height && x < picture.width; ++x) {
            if (picture.at(x, y) != rgb) continue;
            ++count;
            row_left = std::min(row_left, x);
            row_right = std::max(row_right, x);
        }
        if (count >= width) {
            if (!in_block) {
                in_block = true;
                first_row = y;
            }
            left = std::min(left, row_left);
            right = std::max(right, row_right);
            continue;
        }
        if (in_block && y - first_row >= height) return std::pair{(left + right) / 2, (first_row + y) / 2};
        in_block = false;
        left = picture.width;
        right = 0;
    }
    return std::nullopt;
}

// The web app's primary buttons are filled with its accent colour; on the USB screen with a
// bridge and no phone the flash button is the only one.
constexpr std::uint32_t kAccent = 0x10B981;

std::size_t lines_in(const fs::path& file) {
    std::ifstream in(file);
    std::size_t count = 0;
    for (std::string line; std::getline(in, line);) ++count;
    return count;
}

::testing::AssertionResult done(const road::Step& step) {
    if (step) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << step.error();
}

// The navigation bar's tabs, left to right.
constexpr std::size_t kHomeTab = 0;
constexpr std::size_t kUsbTab = 1;
constexpr std::size_t kPhoneAppTab = 4;

TEST_P(BridgeWindow, TheWebAppChoosesTheBridgeProbesItAndShowsItsScreens) {
    // With the adapter the only serial port and no phone on USB, the web app's own choice opens
    // the bridge: the device watcher pings it, the probe asks it for the app link.
    ASSERT_TRUE(bridge_received("PING"));
    ASSERT_TRUE(bridge_received("ENABLE_APPLINK"));

    ASSERT_TRUE(done(road_->open_tab(kUsbTab)));
    // The bridge section asks the board for its name and profile.
    EXPECT_TRUE(bridge_received("GET_NAME"));
    picture("usb-screen");

    // The flash through the stand-in tool: board-info, one write per image, then the board is
    // probed again.
    // The section draws the button once it has the bundle's report.
    std::optional<std::pair<unsigned, unsigned>> flash;
    ASSERT_TRUE(eventually(
        [&] {
            const auto usb = road_->picture_main();
            return usb && (flash = filled_block(*usb, kAccent)).has_value();
        },
        step_timeout(), road::kLookAgain))
        << "no flash button on the USB screen";
    const std::size_t pings = bridge_->count("PING");
    ASSERT_TRUE(done(road_->click_main(flash->first, flash->second)));
    const std::size_t runs = 1 + firmware::firmware_segments.size();
    EXPECT_TRUE(eventually([&] { return lines_in(runs_file()) >= runs; }, step_timeout(), road::kLookAgain))
        << "the flashing tool ran " << lines_in(runs_file()) << " times\n"
        << road_->failure("");
    EXPECT_TRUE(eventually([&] { return bridge_->count("PING") > pings; }, step_timeout(), road::kLookAgain))
        << "the board was not probed after the flash\n"
        << bridge_->commands();
    picture("usb-screen-flashed");

    ASSERT_TRUE(done(road_->open_tab(kPhoneAppTab)));
    picture("phone-app-ios");

    // Settings, About, five presses on the name unlock Diagnostics; its bridge cards ask the
    // board for its name and profile.
    ASSERT_TRUE(done(road_->focus_main()));
    ASSERT_TRUE(press_in_main("o", "the Settings dialog", road::dialog_open));
    const auto settings = road_->picture_main();
    ASSERT_TRUE(settings) << settings.error();
    ASSERT_TRUE(press_in_main("b", "the Settings dialog's About tab", [&](const display::Picture& p) {
        return road::dialog_open(p) && road::dialog_changed(*settings, p);
    }));
    const auto about = road_->picture_main();
    ASSERT_TRUE(about) << about.error();
    const std::size_t tabs = road::tab_count(*about);
    // Presses once Diagnostics is unlocked do nothing.
    ASSERT_TRUE(press_in_main(
        "u", "the Diagnostics tab in the navigation bar",
        [&](const display::Picture& p) { return road::dialog_open(p) && road::tab_count(p) == tabs + 1; }, 5));
    ASSERT_TRUE(press_until([&] { road_->x().tap(road_->key("Escape")); }, "the window with the Settings dialog closed",
                            [](const display::Picture& p) { return !road::dialog_open(p); }));
    const std::size_t names = bridge_->count("GET_NAME");
    // Diagnostics is the last tab.
    ASSERT_TRUE(press_in_main("d", "the Diagnostics page", [&](const display::Picture& p) {
        return !road::dialog_open(p) && road::current_tab(p) == tabs;
    }));
    EXPECT_TRUE(eventually([&] { return bridge_->count("GET_NAME") > names; }, step_timeout(), road::kLookAgain))
        << "the Diagnostics page never asked the board for its name\n"
        << bridge_->commands();
    // The page, a screenful at a time (the wheel over its content) until it scrolls no further:
    // each screenful once three pictures in a row are alike, so that the one kept is the one
    // the next scroll is measured from.
    const auto window = road_->x().describe(*road_->main_window());
    ASSERT_TRUE(window);
    for (int page = 1; page <= 8; ++page) {
        std::optional<display::Picture> shown;
        int alike = 0;
        ASSERT_TRUE(eventually(
            [&] {
                auto now = road_->picture_main();
                if (!now) return false;
                alike = shown && shown->rgb == now->rgb ? alike + 1 : 0;
                shown = std::move(*now);
                return alike >= 2;
            },
            step_timeout(), 100ms))
            << "diagnostics page " << page << " never settled";
        const auto saved = display::save_png(
            *shown, screenshots_ / ("diagnostics-" + std::to_string(page) + "-" + GetParam().name + ".png"));
        EXPECT_TRUE(saved) << saved.error().text;
        road_->x().move_to(window->x + static_cast<int>(window->width) / 2,
                           window->y + static_cast<int>(window->height) / 2);
        for (int step = 0; step < 10; ++step) road_->x().click(5);
        const bool moved = eventually(
            [&] {
                const auto now = road_->picture_main();
                return now && now->rgb != shown->rgb;
            },
            3s, road::kLookAgain);
        if (!moved) break;
    }
}

// Whether a touch report holds a contact down: a single-contact report, or a ten-contact frame
// (five bytes a slot, the tip in the first byte's low bit).
bool holds_contact(const Bytes& frame) {
    if (const auto single = hid_reports::decode_touch(frame)) return single->touching;
    for (std::size_t at = 0; at < frame.size(); at += 5) {
        if ((frame[at] & 1U) != 0) return true;
    }
    return false;
}

TEST_P(BridgeWindow, ThePlayPanelRunsAMappingSessionOverTheBridge) {
    // The probe has answered "ready": the panel plays on the bridge's port.
    ASSERT_TRUE(bridge_received("ENABLE_APPLINK"));
    ASSERT_TRUE(done(road_->open_tab(kHomeTab)));
    ASSERT_TRUE(done(road_->focus_main()));
    ASSERT_TRUE(press_until_said("s", "hid session registered"));
    ASSERT_TRUE(done(road_->choose_profile()));
    // The panel names the bridge it plays on, with the session running and the profile chosen:
    // it offers Play.
    painted_picture("play-panel-bridge", std::nullopt, road::play_enabled);
    ASSERT_TRUE(done(road_->play()));
    // Once the engine plays the profile, every touch after this is the tap key's.
    ASSERT_TRUE(done(road_->engine_plays([&] { return fold().tracker().paths(); })));

    // The tap key held once until its contact is down on the phone behind the bridge, then released.
    const std::size_t first = touch_frames().size();
    const unsigned tap = road_->key(road::keys::kTap);
    road_->x().key_down(tap);
    const bool down = eventually([&] { return !fold(first).tracker().paths().empty(); }, step_timeout(),
                                 road::kLookAgain);
    if (!down) road_->x().key_up(tap);
    ASSERT_TRUE(down) << "holding the tap key never put a contact down through the bridge\n" << road_->failure("");
    road_->x().key_up(tap);
    ASSERT_TRUE(eventually([&] { return fold(first).tracker().down().empty(); }, step_timeout(), road::kLookAgain))
        << "releasing the tap key never lifted its contact\n"
        << road_->failure("");
    painted_picture("mapping-window-bridge", road_->mapping_window());

    const std::vector<Bytes> frames = touch_frames(first);
    ASSERT_FALSE(frames.empty());
    // The first frame is the touch-down at the profile's tap point, byte for byte. The report's
    // form follows the profile's target platform, which the road's profile leaves at Android:
    // single-contact reports. The contact's id is the engine's own.
    const hid_reports::ReportPoint at = road::on_phone(road::kTapAt);
    Bytes expected = touch_report(true, at.x, at.y);
    if (frames.front().size() == expected.size()) expected[1] = frames.front()[1];
    EXPECT_EQ(frames.front(), expected);
    const auto touches = fold(first);
    ASSERT_EQ(touches.tracker().paths().size(), 1U);
    EXPECT_EQ(touches.tracker().paths()[0].points, std::vector<hid_reports::ReportPoint>{road::on_phone(road::kTapAt)});
    EXPECT_TRUE(touches.tracker().paths()[0].lifted);
    EXPECT_EQ(touches.tracker().count_mismatches(), 0U);

    // Stop ends the bridge session with nothing held on the phone. On a board set to iPhone the
    // session's end also writes a ten-contact frame with every slot up; the board reads it on its
    // own time, so it is waited for.
    const std::size_t before_stop = touch_frames().size();
    ASSERT_TRUE(done(road_->focus_main()));
    ASSERT_TRUE(press_until_said("x", "hid session worker exited"));
    EXPECT_TRUE(eventually([&] { return !touch_frames(before_stop).empty(); }, step_timeout(), road::kLookAgain))
        << "the session's end wrote no touch frame";
    EXPECT_TRUE(fold().tracker().down().empty());
    const auto after = touch_frames(before_stop);
    ASSERT_FALSE(after.empty());
    EXPECT_FALSE(holds_contact(after.back()))
        << "the last touch frame holds a contact: " << ::testing::PrintToString(after.back());
}

INSTANTIATE_TEST_SUITE_P(Languages, BridgeWindow,
                         ::testing::Values(LanguageCase{"en", {"LANG=en_US.UTF-8", "LANGUAGE=en_US"}},
                                           LanguageCase{"zh_hans", {"LANG=zh_CN.UTF-8", "LANGUAGE=zh_CN"}, "zh_CN"}),
                         case_names::by_name);

}  // namespace
}  // namespace vokta::testing::bridge_e2e
