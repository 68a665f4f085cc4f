// The built program on a private X display with a throw-away home folder: it boots in order,
// serves its web app from the binary, the page reveals the main window, and SIGTERM ends it
// through the exit sequence, with no critical warning from GTK on the way.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>

#include "platform/child_process.hpp"
#include "testing/display/spawned_program.hpp"
#include "testing/display/xvfb.hpp"
#include "testing/scratch_folder.hpp"
#include "testing/tree_path.hpp"

namespace vokta::lib {
namespace {

namespace fs = std::filesystem;
namespace wst = vokta::testing::display;
using namespace std::chrono_literals;

class WindowSmoke : public ::testing::Test {
protected:
    void SetUp() override {
        auto display = wst::XvfbDisplay::start();
        ASSERT_TRUE(display) << display.error().text;
        display_.emplace(std::move(*display));
    }

    std::vector<std::string> environment() const {
        auto variables = wst::session_environment(home_, display_->name(),
                                                  "info,vokta_platform::window_shell=debug,vokta_lib=debug");
        // The cloud service at a loopback port where nothing listens: the background refreshes
        // fail at once and nothing leaves the machine.
        variables.push_back("VOKTA_API_BASE_URL=http://127.0.0.1:9/api/v1");
        return variables;
    }

    bool main_window_visible() const {
        platform::ProcessSpec spec;
        spec.argv = {"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^Vokta$"};
        spec.environment = {{"DISPLAY", display_->name()}};
        spec.timeout = 10s;
        const auto outcome = platform::run_process(spec);
        return outcome && outcome->exit_code == 0 && !outcome->stdout_text.empty();
    }

    const vokta::testing::ScratchFolder scratch_;
    const fs::path& home_ = scratch_.path();
    std::optional<wst::XvfbDisplay> display_;
};

TEST_F(WindowSmoke, BootsRevealsTheMainWindowAndExitsInOrder) {
    auto program = wst::SpawnedProgram::start({{vokta::testing::tree_path(VOKTA_EXE)}, environment()});
    ASSERT_TRUE(program) << program.error().text;
    auto& vokta = **program;
    ASSERT_TRUE(vokta.wait_for_output("boot: setup hook complete", 60s)) << vokta.output();
    ASSERT_TRUE(vokta.wait_for_output("page loaded", 60s)) << vokta.output();
    EXPECT_TRUE(vokta.wait_for_output("uri=vokta://localhost/index.html", 1s)) << vokta.output();

    const auto deadline = std::chrono::steady_clock::now() + 60s;
    bool visible = false;
    while (!(visible = main_window_visible()) && std::chrono::steady_clock::now() < deadline) {
        vokta.wait_for_output("never printed", 100ms);
    }
    EXPECT_TRUE(visible) << "the page reveals its hidden window";

    vokta.terminate();
    const auto code = vokta.wait(60s);
    ASSERT_TRUE(code) << vokta.output();
    EXPECT_EQ(*code, 0) << vokta.output();

    const std::string output = vokta.output();
    std::size_t at = 0;
    for (const char* milestone :
         {"boot: libusb backend ready", "boot: api client ready", "boot: setup hook entered",
          "boot: lan interface selected", "boot: rejected devices loaded", "boot: lan-upload server started",
          "cursor-link socket listening on 0.0.0.0:", "boot: esp32 data route ready",
          "Ruzadi raw-test control ",  // listening, or failed when the port is taken
          "boot: cursor-link socket started", "boot: setup hook complete"}) {
        const auto found = output.find(milestone, at);
        ASSERT_NE(found, std::string::npos) << milestone << " in order in\n" << output;
        at = found;
    }
    EXPECT_EQ(output.find("forcing show"), std::string::npos);
    // The output holds standard error too; a critical from GTK is a fault in how the shell drives it.
    EXPECT_EQ(output.find("Gtk-CRITICAL"), std::string::npos) << output;
    // The program's own exit steps, in their order.
    at = output.find("exit: stopping workers");
    ASSERT_NE(at, std::string::npos) << output;
    for (const char* step : {"stop the update download",
                             "stop the HID session",
                             "stop the session recorder",
                             "stop the firmware flash",
                             "stop the LAN upload server",
                             "stop the raw-test control",
                             "stop the self-test sweep",
                             "stop the cursor stream",
                             "stop the cursor link",
                             "stop the bridge data route",
                             "close the bridge link",
                             "release the mapping capture",
                             "release native input",
                             "stop the engine",
                             "stop the trail stream",
                             "stop the device watcher",
                             "stop the rejected-device refresh",
                             "release the input probe",
                             "stop the COM worker",
                             "flush the log writer"}) {
        const auto found = output.find(step, at);
        ASSERT_NE(found, std::string::npos) << step << " in order in\n" << output.substr(at);
        at = found;
    }
    EXPECT_TRUE(fs::exists(home_ / ".config" / "com.merzo.vokta" / "logs"));
}

}  // namespace
}  // namespace vokta::lib
