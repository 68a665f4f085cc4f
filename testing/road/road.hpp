#pragma once
// The whole road under test: the real program on a private X display, inside the emulated
// phone's test bed, driven only as a user would through the web app's Play panel (Alt+letter
// access keys, the file chooser, window focus and a window manager's close request). Every step
// waits for its own effect with a deadline; a key is pressed again only where a second press
// cannot add to the first. A failure names the step and carries the program's output.
#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/native_input_desktop.hpp"
#include "testing/emulated_phone/emulated_phone.hpp"
#include "testing/display/screenshot.hpp"
#include "testing/eventually.hpp"
#include "testing/hid_reports/contact_tracker.hpp"
#include "testing/scratch_folder.hpp"
#include "testing/x_injector/x_injector.hpp"

namespace vokta::testing::display {
class SpawnedProgram;
class XvfbDisplay;
}  // namespace vokta::testing::display

namespace vokta::testing::road {

using Step = std::expected<void, std::string>;

struct RoadSpec {
    std::string program;       // the vokta executable
    std::string profile_json;  // written to a file the test picks in the file chooser
    // "page loaded" is the window shell's debug line.
    std::string log_level = "info,vokta_platform::window_shell=debug";
    // Boot and each step's effect; sanitizer builds want more.
    std::chrono::milliseconds boot_timeout = std::chrono::seconds(90);
    std::chrono::milliseconds step_timeout = std::chrono::seconds(20);
    // Further "NAME=value" entries of the program's environment, in place of any of the same name.
    std::vector<std::string> environment;
    // Words put before the program on its command line, the first an absolute path: a launcher
    // that ends by executing the program in its own process, so that the process started is the
    // program (its id, its signals and its exit code).
    std::vector<std::string> launcher;
    // A phone on the emulated bus before the program starts; a road over the bridge has its
    // phone behind the bridge instead.
    bool plug_in_phone = true;
};

// The settings both real-window suites boot with: the program, the road's profile and, in sanitizer
// builds, longer deadlines.
RoadSpec road_spec(std::string program);

class Road;
// Boots `program` with the road's boot settings (or the suite's own) once for a whole suite:
// `road` is the running road, or `failure` says why it did not boot. Both are the suite's to delete.
void boot_for_suite(std::string program, Road*& road, std::string*& failure);
void boot_for_suite(RoadSpec spec, Road*& road, std::string*& failure);

class Road {
public:
    // Xvfb, a phone with a unique serial (unless told otherwise), the profile file, then the
    // program until its page has loaded and drawn its navigation bar in a visible main window.
    static std::expected<std::unique_ptr<Road>, std::string> boot(RoadSpec spec);
    ~Road();
    Road(const Road&) = delete;
    Road& operator=(const Road&) = delete;

    // Alt+S in the main window until the phone is in accessory mode with keyboard, mouse and
    // touch registered (Start is disabled once a session starts, so a late press adds nothing).
    Step start_session();
    // Alt+P (or the access key of another file button) once, then in the file chooser once it
    // has drawn itself: Ctrl+L, the profile's path, Return, until it closes.
    Step choose_profile(const std::string& access_key = "p");
    // Alt+G once the Play panel offers Play (or, once, the access key of another button that
    // plays), until the mapping window appears; then focuses it until the program's input worker
    // reports it in the foreground. Play plays again when pressed twice, so it is pressed once.
    Step play(const std::string& access_key = "g");
    // Alt+X in the main window until the phone's HID devices are unregistered (Stop is disabled
    // once the session is over).
    Step stop_session();

    // The touch paths a phone has had so far.
    using TouchPaths = std::function<std::vector<hid_reports::ContactPath>()>;
    // The running engine plays the road's profile: the tap's key pressed until its contact goes
    // down (a key the engine takes before the profile has none), then the pad's key once. The
    // engine takes keys in order, so once the pad's contact has come and gone no earlier press is
    // still on its way, and a test's next press is the only one its touches can come from.
    // `paths` reads the phone's touches (the plugged-in phone's when empty).
    Step engine_plays(const TouchPaths& paths = {});
    // The plugged-in phone's touch paths so far.
    std::vector<hid_reports::ContactPath> phone_paths() const;
    Step focus_mapping();
    Step focus_main();
    // The window manager's close button on the mapping window.
    Step close_mapping();

    // Ends the program the way a desktop session does (SIGTERM); its exit code, or nothing
    // when it still runs at the deadline.
    std::optional<int> quit();

    // The session's HID devices are all unregistered (the session stopped).
    Step wait_session_stopped();

    // Only on a road with a phone plugged in.
    emulated_phone::EmulatedPhone& phone() { return *phone_; }
    x_injector::XInjector& x() { return *x_; }
    // ":N", for further connections of the test's own.
    const std::string& display_name() const;
    // The keycode of an X keysym name.
    unsigned key(const std::string& keysym);
    void press_chord(const std::string& modifier, const std::string& keysym);

    std::optional<platform::WindowId> main_window() const { return main_window_; }
    std::optional<platform::WindowId> mapping_window() const { return mapping_window_; }
    // A picture of `window` as the screen shows it (the main window when none is named), written
    // to `file` as PNG.
    Step screenshot(const std::filesystem::path& file, std::optional<platform::WindowId> window = std::nullopt);

    // Clicks the `index`-th navigation tab (0: Home), with the pointer then moved off the bar,
    // until the picture of the bar shows that tab current.
    Step open_tab(std::size_t index);

    // A click at a point of the main window, once what lies under the pointer has shown it is
    // there (or a while has passed: a control need not light up), the pointer then moved off it to
    // the window's corner.
    Step click_main(unsigned x, unsigned y);
    // A picture of the main window, for finding what to click.
    std::expected<display::Picture, std::string> picture_main();

    // The program's home folder (its XDG folders lie below it).
    const std::filesystem::path& home() const { return home_; }

    std::string output() const;
    // The running program's process id.
    int program_pid() const;
    // `what`, then the tail of the program's output.
    std::string failure(std::string_view what) const;
    const RoadSpec& spec() const { return spec_; }

private:
    explicit Road(RoadSpec spec);
    Step boot_steps();
    std::optional<platform::WindowId> find_mapping_window();
    Step focus(platform::WindowId window, std::string_view name);
    // The main window's picture, until `shows` holds on it or the step's deadline passes.
    bool main_shows(const std::function<bool(const display::Picture&)>& shows);
    std::size_t output_count(std::string_view text) const;
    Step wait_output_count(std::string_view text, std::size_t count, std::chrono::milliseconds timeout);

    RoadSpec spec_;
    std::optional<ScratchFolder> home_folder_;
    std::filesystem::path home_;
    std::filesystem::path profile_path_;
    std::unique_ptr<display::XvfbDisplay> display_;
    std::unique_ptr<x_injector::XInjector> x_;
    std::unique_ptr<emulated_phone::EmulatedPhone> phone_;
    std::unique_ptr<display::SpawnedProgram> program_;
    std::optional<platform::WindowId> main_window_;
    std::optional<platform::WindowId> mapping_window_;
};

// How often the road looks again at an effect that no notification announces (windows
// appearing, the program's output).
inline constexpr std::chrono::milliseconds kLookAgain{10};

}  // namespace vokta::testing::road
