#include "desktop/bridge/firmware_flash/firmware_flash.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "common/json/decode.hpp"
#include "common/json/value.hpp"
#include "common/log/testing.hpp"
#include "desktop/base/commands/testing/fake_app.hpp"
#include "desktop/bridge/firmware_flash/flash_commands.hpp"
#include "desktop/bridge/firmware_flash/testing/stand_in_tool.hpp"
#include "desktop/bridge/serial_link/testing/bridge_on_pty.hpp"
#include "platform/environment.hpp"
#include "platform/host.hpp"
#include "testing/eventually.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::firmware_flash {
namespace {

using namespace std::chrono_literals;
namespace fw = vokta::testing::bridge_firmware;
using vokta::testing::eventually;

// A tool that knows the board and writes every segment, in the tool's own colours.
constexpr const char* good_tool = R"(case "$1" in
board-info) printf 'Chip type:         esp32\n\033[1mFlash size:\033[0m 4MB\nMAC address: aa:bb:cc:dd:ee:ff\n' ;;
write-bin) printf '\033[2K\r[00:00:00] 50%%\r\n'; printf 'Wrote \377 2/2\n' ;;
esac)";

struct Event {
    std::string kind;
    std::string line;
    bool success = false;
    std::string phase;
    double progress = 0.0;
};

// A bridge on a pseudo-terminal with its link open, a stand-in flashing tool and the bundle's four
// images beside it.
class FlashTest : public ::testing::Test {
protected:
    void SetUp() override {
        app_.state().manage(registry_);
        auto link = vokta::serial_link::testing::answered_link(*registry_, firmware_);
        ASSERT_TRUE(link) << link.error();
        link_ = *link;
        tool_.script(good_tool);
        write_image("bootloader", image(64, 0x1F));
        write_image("partition-table", std::vector<std::uint8_t>(32, 0xAA));
        write_image("otadata", std::vector<std::uint8_t>(16, 0xFF));
        write_image("app", image(128, 0x2F));
    }

    static Bytes image(std::size_t size, std::uint8_t byte3) {
        Bytes bytes(size, 0x11);
        bytes[0] = esp_image_magic;
        bytes[3] = byte3;
        bytes[23] = 0;
        return bytes;
    }
    void write_image(const std::string& name, const Bytes& bytes) {
        const auto path = tool_.folder() / (name + "-installed.bin");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        constexpr std::uint32_t offsets[] = {0x0, 0x8000, 0xE000, 0x10000};
        const bool esp_image = name == "bootloader" || name == "app";
        images_.push_back(LoadedImage{name, offsets[images_.size()], esp_image, path, bytes});
    }

    FlashServices services() {
        FlashServices made;
        made.bundle.find_tool = [path = tool_.path()] { return std::optional(path); };
        made.bundle.load_segments = [images = images_] {
            return std::expected<std::vector<LoadedImage>, FlashBundle::Failure>(images);
        };
        // The USB side's hooks as the composition root hands them over: the session stop is
        // counted, and the re-probe finds the bridge when the link holds the flashed port again.
        made.stop_hid_session = [this] { ++sessions_stopped_; };
        made.reprobe_bridge = [this](serial_link::BridgeLinkRegistry& registry, std::string_view port,
                                     std::chrono::seconds) -> std::expected<ReprobedBridge, std::string> {
            const auto link = serial_link::current_link(registry);
            if (&registry != registry_.get() || !link || link->port != port || link->port_slot->get() == nullptr) {
                return std::unexpected(std::string("the link does not hold the flashed port"));
            }
            return ReprobedBridge{std::nullopt, true};
        };
        made.work_folder = work_folder();
        made.settings.reboot_wait = 0ms;
        made.settings.reprobe_wait = 5s;
        made.settings.tick = 10ms;
        made.settings.run_limit = 20s;
        return made;
    }

    std::vector<Event> events() {
        std::vector<Event> got;
        const std::scoped_lock lock(app_.mutex_);
        for (const auto& emitted : app_.emitted) {
            EXPECT_EQ(emitted.event, "vokta://firmware-flash");
            const auto payload = json::parse(emitted.payload);
            EXPECT_TRUE(payload) << emitted.payload;
            const auto& value = *payload;
            got.push_back(Event{*json::decode<std::string>(value["kind"]), *json::decode<std::string>(value["line"]),
                                *json::decode<bool>(value["success"]), *json::decode<std::string>(value["phase"]),
                                *json::decode<double>(value["progress"])});
        }
        return got;
    }
    std::optional<Event> done() {
        for (const auto& event : events()) {
            if (event.kind == "done") return event;
        }
        return std::nullopt;
    }
    // Waits for the run's end: its "done" event and the flag cleared after it.
    std::optional<Event> await_done(FirmwareState& state) {
        EXPECT_TRUE(eventually([&] { return done().has_value() && !state.in_progress(); }, 30s));
        return done();
    }
    // After a run or a refusal: the claim gone and the link back on its port.
    void expect_port_handed_back() {
        EXPECT_EQ(serial_link::claim_for(*registry_, firmware_.port_path()), std::nullopt);
        EXPECT_TRUE(link_->port_slot->get() != nullptr);
        EXPECT_TRUE(link_->state->open.load());
    }

    // The user's own folder the runs stage their images in.
    std::filesystem::path work_folder() const { return scratch_.path() / "cache"; }

    vokta::testing::ScratchFolder scratch_;
    fw::BridgeFirmware firmware_;
    std::shared_ptr<serial_link::BridgeLinkRegistry> registry_ = vokta::serial_link::testing::registry_for(firmware_);
    std::shared_ptr<serial_link::SerialLink> link_;
    commands::testing::FakeApp app_;
    testing::StandInTool tool_;
    std::vector<LoadedImage> images_;
    log::testing::CapturedLog captured_;
    int sessions_stopped_ = 0;
};

TEST_F(FlashTest, ASuccessfulFlashReportsWritingThenLinesThenRebootingThenDone) {
    auto made = services();
    // The reboot wait spans many ticks, so the ticker reports the phase.
    made.settings.reboot_wait = 300ms;
    FirmwareState state(std::move(made));
    ASSERT_TRUE(start_flash(app_, state, firmware_.port_path(), 460800));
    EXPECT_TRUE(state.in_progress());
    const auto finished = await_done(state);
    ASSERT_TRUE(finished);
    EXPECT_TRUE(finished->success);
    EXPECT_EQ(finished->progress, 1.0);

    // writing → log → rebooting → done, with the ticker's events in both phases.
    const auto all = events();
    std::vector<std::string> stages;
    for (const auto& event : all) {
        const auto stage = event.kind == "progress" ? event.phase : event.kind;
        if (stages.empty() || stages.back() != stage) stages.push_back(stage);
        if (event.kind == "progress") {
            EXPECT_LE(event.progress, 0.95);
        }
        if (event.kind == "done") break;
    }
    ASSERT_FALSE(stages.empty());
    EXPECT_EQ(stages.front(), "writing");
    EXPECT_EQ(stages.back(), "done");
    const auto first = [&](const std::string& stage) { return std::ranges::find(stages, stage) - stages.begin(); };
    EXPECT_LT(first("writing"), first("log"));
    EXPECT_LT(first("log"), first("rebooting"));
    EXPECT_LT(first("rebooting"), first("done"));
    EXPECT_EQ(std::ranges::count(stages, "rebooting"), 1);

    // Lines go out as printed, as text: escape codes kept, invalid bytes replaced.
    EXPECT_TRUE(std::ranges::any_of(all, [](const Event& e) { return e.line == "\x1b[2K\r[00:00:00] 50%"; }));
    EXPECT_TRUE(std::ranges::any_of(all, [](const Event& e) { return e.line == "Wrote \xEF\xBF\xBD 2/2"; }));

    // board-info, then the four writes; the 2MB bootloader retargeted to the board's 4MB and
    // staged, the rest (the app built for 4MB already) as installed.
    const auto runs = tool_.runs();
    ASSERT_EQ(runs.size(), 5U);
    const auto port = firmware_.port_path();
    EXPECT_EQ(runs[0], "board-info --port " + port + " --baud 460800");
    // Staged in a folder of this run's own inside the work folder, removed at the end.
    const std::string first_write = "write-bin --port " + port + " --baud 460800 --after no-reset 0x0 ";
    ASSERT_TRUE(runs[1].starts_with(first_write)) << runs[1];
    const std::filesystem::path staged = runs[1].substr(first_write.size());
    EXPECT_EQ(staged.filename(), "bootloader.bin");
    EXPECT_EQ(staged.parent_path().parent_path(), work_folder());
    EXPECT_TRUE(staged.parent_path().filename().string().starts_with(
        staging_folder_name(platform::current_process_id(), port) + "-"));
    EXPECT_EQ(runs[4],
              "write-bin --port " + port + " --baud 460800 --after hard-reset 0x10000 " + images_[3].source.string());
    EXPECT_TRUE(std::filesystem::is_empty(work_folder()));

    const auto identity = captured_.find("esp32 board identity (from espflash)");
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->field("chip"), "esp32");
    EXPECT_EQ(identity->field("flash_size"), "4MB");
    EXPECT_EQ(identity->field("mac"), "aa:bb:cc:dd:ee:ff");
    EXPECT_EQ(identity->field("crystal"), "-");
    EXPECT_TRUE(captured_.wait_for("bridge re-probed after flash", 10s));
    expect_port_handed_back();

    // Once done, a new flash may start.
    ASSERT_TRUE(start_flash(app_, state, port, std::nullopt));
    ASSERT_TRUE(eventually([&] { return !state.in_progress(); }, 30s));
    EXPECT_EQ(tool_.runs()[5], "board-info --port " + port);
}

// Another user of the machine made the staging folder's name first, open to all or as a link
// to a folder of theirs: nothing of the flash goes into it.
TEST_F(FlashTest, AStagingFolderSomeoneElseMadeIsNeverUsed) {
    const vokta::testing::ScratchFolder scratch;
    const auto shared_temp = scratch.path() / "tmp";
    std::filesystem::create_directory(shared_temp);
    std::filesystem::permissions(shared_temp, std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
    const platform::ScopedEnvironment environment(
        std::make_shared<platform::MapEnvironment>(platform::MapEnvironment{{"TMPDIR", shared_temp.string()}}));
    const auto port = firmware_.port_path();
    const auto planted = shared_temp / staging_folder_name(platform::current_process_id(), port);
    const auto theirs = scratch.path() / "theirs";
    struct Case {
        const char* what;
        std::function<void()> plant;
        std::filesystem::path looked_at;  // where a staged image must not appear
    };
    const Case cases[] = {
        {"a folder open to all",
         [&] {
             std::filesystem::create_directory(planted);
             std::filesystem::permissions(planted, std::filesystem::perms::all);
         },
         planted},
        {"a link to their folder",
         [&] {
             std::filesystem::create_directory(theirs);
             std::filesystem::permissions(theirs, std::filesystem::perms::all);
             std::filesystem::create_directory_symlink(theirs, planted);
         },
         theirs},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(planted);
        std::filesystem::remove_all(theirs);
        c.plant();
        FirmwareState state(services());
        ASSERT_TRUE(start_flash(app_, state, port, std::nullopt)) << c.what;
        ASSERT_TRUE(eventually([&] { return !state.in_progress(); }, 30s)) << c.what;
        EXPECT_FALSE(std::filesystem::exists(c.looked_at / "bootloader.bin")) << c.what;
        for (const auto& run : tool_.runs()) {
            EXPECT_EQ(run.find(planted.string()), std::string::npos) << c.what << ": " << run;
        }
    }
}

// A staged image changed between its staging and the tool's read of it is not written: here the
// bootloader's write swaps the staged app image for a link to another image.
TEST_F(FlashTest, AWorkFolderOthersMayChangeFailsTheRunBeforeAnyWrite) {
    std::filesystem::create_directory(work_folder());
    std::filesystem::permissions(work_folder(), std::filesystem::perms::all);
    FirmwareState state(services());
    ASSERT_TRUE(start_flash(app_, state, firmware_.port_path(), std::nullopt));
    const auto finished = await_done(state);
    ASSERT_TRUE(finished);
    EXPECT_FALSE(finished->success);
    EXPECT_TRUE(captured_.find("firmware flash failed: temp dir: others may write it"));
    EXPECT_TRUE(tool_.runs().empty());
    EXPECT_TRUE(std::filesystem::is_empty(work_folder()));
    expect_port_handed_back();
}

TEST_F(FlashTest, AStagedImageChangedBeforeItsWriteIsNotFlashed) {
    images_.back().bytes[3] = 0x1F;  // the app is built for 2MB too, so it is staged as well
    const auto other = tool_.folder() / "other.bin";
    vokta::testing::write_file(other, std::string(128, 'E'));
    tool_.script(R"(for last; do :; done
case "$1" in
board-info) echo 'Flash size: 4MB' ;;
write-bin) case "$last" in *bootloader.bin) d=$(dirname "$last"); rm -f "$d/app.bin"; ln -s ')" +
                 other.string() + R"(' "$d/app.bin" ;; esac ;;
esac)");
    FirmwareState state(services());
    ASSERT_TRUE(start_flash(app_, state, firmware_.port_path(), std::nullopt));
    const auto finished = await_done(state);
    ASSERT_TRUE(finished);
    EXPECT_FALSE(finished->success);
    for (const auto& run : tool_.runs()) {
        EXPECT_EQ(run.find("0x10000"), std::string::npos) << run;
    }
    EXPECT_TRUE(captured_.find_containing("firmware flash failed: app: staged image changed"))
        << log::testing::describe(captured_.events());
}

TEST_F(FlashTest, RefusalsNameTheirCodeAndLeaveTheFlagClear) {
    const auto port = firmware_.port_path();
    struct Case {
        const char* what;
        std::function<void(FlashServices&)> change;
        std::string port;
        std::optional<std::string_view> held_claim;
        std::string code;
        // The HID session is stopped only once the port is the flash's.
        bool session_stopped;
    };
    const auto no_tool = [](FlashServices& s) {
        s.bundle.find_tool = [] { return std::optional<std::filesystem::path>(); };
    };
    const auto no_app = [](FlashServices& s) {
        s.bundle.load_segments = [] {
            return std::expected<std::vector<LoadedImage>, FlashBundle::Failure>(
                std::unexpected(FlashBundle::Failure{"app", ""}));
        };
    };
    const auto no_worker = [](FlashServices& s) {
        s.start_thread = [inner = s.start_thread](std::string_view name, std::function<void()> body) {
            if (name == "vokta-fw-flash")
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            return inner(name, std::move(body));
        };
    };
    const Case cases[] = {
        {"diagnostic scan holds the port", {}, port, serial_link::port_busy_diagnostic, "port_busy_diagnostic", false},
        {"a flash holds the port", {}, port, serial_link::port_busy_flashing, "port_busy_flashing", false},
        {"not a serial port", {}, "/dev/vokta-no-such-port", std::nullopt, "port_not_found", false},
        {"option as port", {}, "--help", std::nullopt, "port_not_found", false},
        {"tool missing", no_tool, port, std::nullopt, "espflash_not_bundled", true},
        {"image missing", no_app, port, std::nullopt, "firmware_not_bundled", true},
        {"worker will not start", no_worker, port, std::nullopt, "flash_start_failed", true},
    };
    for (const auto& c : cases) {
        sessions_stopped_ = 0;
        auto made = services();
        if (c.change) c.change(made);
        FirmwareState state(std::move(made));
        if (c.held_claim) serial_link::claim_port(*registry_, port, *c.held_claim);
        const auto started = start_flash(app_, state, c.port, std::nullopt);
        ASSERT_FALSE(started) << c.what;
        EXPECT_EQ(started.error(), c.code) << c.what;
        EXPECT_FALSE(state.in_progress()) << c.what;
        if (c.held_claim) {
            EXPECT_EQ(serial_link::claim_for(*registry_, port), c.held_claim) << c.what;
            serial_link::release_claim(*registry_);
        }
        expect_port_handed_back();
        EXPECT_EQ(sessions_stopped_, c.session_stopped ? 1 : 0) << c.what;
    }
    // Each refusal after the hand-over had suspended the link and resumed it.
    EXPECT_EQ(captured_.find_all("serial link suspended for flashing").size(), 3U);
    EXPECT_EQ(captured_.find_all("serial link resumed").size(), 3U);
    EXPECT_EQ(captured_.find("firmware segment not bundled")->field("segment"), "app");
    // No run began, so no event went out except the ticker's of the run whose worker failed.
    for (const auto& event : events()) {
        EXPECT_EQ(event.kind, "progress");
    }
    EXPECT_TRUE(tool_.runs().empty());
}

TEST_F(FlashTest, ASecondFlashWhileOneRunsIsRefused) {
    tool_.script("sleep 30");
    FirmwareState state(services());
    ASSERT_TRUE(start_flash(app_, state, firmware_.port_path(), std::nullopt));
    const auto second = start_flash(app_, state, firmware_.port_path(), std::nullopt);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "flash_in_progress");
    EXPECT_TRUE(state.in_progress());
    // At exit the hanging tool is killed and the run still ends in order.
    state.shut_down();
    EXPECT_FALSE(state.in_progress());
    const auto finished = done();
    ASSERT_TRUE(finished);
    EXPECT_FALSE(finished->success);
    EXPECT_EQ(serial_link::claim_for(*registry_, firmware_.port_path()), std::nullopt);
    EXPECT_TRUE(captured_.find("firmware flash failed: espflash cancelled") ||
                captured_.find("firmware flash failed: bootloader: espflash cancelled"));
}

TEST_F(FlashTest, AToolThatHangsIsKilledAtTheTimeLimitAndEverythingIsHandedBack) {
    tool_.script(
        R"(case "$1" in board-info) echo 'Flash size: 4MB' ;; write-bin) echo 'Connecting...'; sleep 30 ;; esac)");
    auto made = services();
    // The limit holds for every run, the board query's too: long enough for a shell to start
    // and answer on a loaded machine, far short of the hanging write.
    made.settings.run_limit = 2s;
    FirmwareState state(std::move(made));
    ASSERT_TRUE(start_flash(app_, state, firmware_.port_path(), std::nullopt));
    const auto finished = await_done(state);
    ASSERT_TRUE(finished);
    EXPECT_FALSE(finished->success);
    EXPECT_TRUE(captured_.find("firmware flash failed: bootloader: espflash timed out"));
    // Logged after the done event and the end of the run.
    EXPECT_TRUE(captured_.wait_for("firmware flash run ended without success", 10s));
    EXPECT_EQ(tool_.runs().size(), 2U);
    expect_port_handed_back();
}

TEST_F(FlashTest, AFailingWriteEndsTheRunWithoutSuccess) {
    tool_.script(R"(case "$*" in *0x8000*) echo 'Error: verify failed' >&2; exit 1 ;; esac)");
    FirmwareState state(services());
    ASSERT_TRUE(start_flash(app_, state, firmware_.port_path(), std::nullopt));
    const auto finished = await_done(state);
    ASSERT_TRUE(finished);
    EXPECT_FALSE(finished->success);
    EXPECT_TRUE(captured_.find("firmware flash failed: partition-table: espflash exited with exit code: 1"));
    EXPECT_EQ(tool_.runs().size(), 3U);
    expect_port_handed_back();
}

TEST_F(FlashTest, TheInstalledBundleIsFoundThroughItsOverrideVariables) {
    const auto folder = tool_.folder() / "firmware";
    std::filesystem::create_directories(folder);
    const char* names[] = {"vokta-esp32-hid-bootloader.bin", "vokta-esp32-hid-partitions.bin", "boot_app0.bin",
                           "vokta-esp32-hid-app.bin"};
    for (std::size_t i = 0; i < images_.size(); ++i) {
        std::filesystem::copy_file(images_[i].source, folder / names[i]);
    }
    const platform::ScopedEnvironment environment(std::make_shared<platform::MapEnvironment>(
        platform::MapEnvironment{{"VOKTA_ESPFLASH_PATH", tool_.path().string()}, {"VOKTA_FW_DIR", folder.string()}}));
    const auto bundle = installed_bundle();
    EXPECT_EQ(bundle.find_tool(), tool_.path());
    const auto loaded = bundle.load_segments();
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->size(), 4U);
    for (std::size_t i = 0; i < images_.size(); ++i) {
        EXPECT_EQ((*loaded)[i].name, images_[i].name);
        EXPECT_EQ((*loaded)[i].flash_offset, images_[i].flash_offset);
        EXPECT_EQ((*loaded)[i].esp_image, images_[i].esp_image);
        EXPECT_EQ((*loaded)[i].source, folder / names[i]);
        EXPECT_EQ((*loaded)[i].bytes, images_[i].bytes);
    }

    // An empty image is unusable; a missing one is not bundled.
    std::ofstream(folder / names[2], std::ios::trunc).close();
    auto failed = bundle.load_segments();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().segment, "otadata");
    EXPECT_EQ(failed.error().problem, "empty:otadata");
    std::filesystem::remove(folder / names[0]);
    failed = bundle.load_segments();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().segment, "bootloader");
    EXPECT_EQ(failed.error().problem, "");
}

TEST(StagingFolderName, PortSeparatorsBecomeUnderscores) {
    EXPECT_EQ(staging_folder_name(4242, "COM5"), "vokta-fw-4242-COM5");
    EXPECT_EQ(staging_folder_name(4242, "\\\\.\\COM12"), "vokta-fw-4242-__._COM12");
    EXPECT_EQ(staging_folder_name(7, "/dev/ttyUSB0"), "vokta-fw-7-_dev_ttyUSB0");
}

class FlashCommandTest : public FlashTest {
protected:
    std::pair<bool, std::string> call(std::string_view args) {
        auto recorded = commands::testing::recorded_call("firmware_flash", *json::parse(args));
        EXPECT_TRUE(commands::dispatch(flash_command_entries(), app_, std::move(recorded.call)));
        return recorded.answer->value_or({false, "no answer"});
    }
};

TEST_F(FlashCommandTest, ArgumentsAreCheckedBeforeAnythingIsTouched) {
    app_.state().manage(std::make_shared<FirmwareState>(services()));
    struct Case {
        std::string args;
        std::string answer_start;
    };
    const Case cases[] = {
        {R"({})", "missing"},
        {R"({"port": 5})", "invalid"},
        {R"({"port": "COM5", "baud": "fast"})", "invalid"},
        {R"({"port": "COM5", "baud": -1})", "invalid"},
        {R"({"port": "COM5", "baud": 4294967296})", "invalid"},
        {R"({"port": "COM5", "baud": null})", "\"port_not_found\""},
        {R"({"port": "COM5"})", "\"port_not_found\""},
    };
    for (const auto& c : cases) {
        const auto [ok, text] = call(c.args);
        EXPECT_FALSE(ok) << c.args;
        EXPECT_NE(text.find(c.answer_start), std::string::npos) << c.args << ": " << text;
    }
    EXPECT_TRUE(tool_.runs().empty());
}

}  // namespace
}  // namespace vokta::firmware_flash
