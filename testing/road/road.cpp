#include "testing/road/road.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "platform/environment.hpp"
#include "testing/display/screenshot.hpp"
#include "testing/display/spawned_program.hpp"
#include "testing/display/xvfb.hpp"
#include "testing/hid_reports/hid_reports.hpp"
#include "testing/road/navigation_bar.hpp"
#include "testing/road/road_profile.hpp"
#include "testing/road/window_look.hpp"

namespace vokta::testing::road {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kTitle = "Vokta";
constexpr std::string_view kForeground = "native input: mapping window foreground";
constexpr std::string_view kWorkerStarted = "native input thread started";
constexpr std::string_view kLostForeground = "native input: mapping window lost foreground";
// One press of a key a page may miss, then this long for its effect before pressing again (only
// where a second press adds nothing to a first that lands late).
constexpr std::chrono::milliseconds kPressPatience = 4s;
// A hover's look, looked for in this many pixels around the pointer.
constexpr int kHoverReach = 6;
constexpr std::uint16_t kTouchId = 3;
constexpr std::size_t kOutputTail = 8000;

std::string unique_serial() {
    static std::atomic<int> counter{0};
    return "ROAD" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

bool all_unregistered(const emulated_phone::EmulatedPhone& phone) {
    for (const auto& [id, device] : phone.hid_devices()) {
        if (device.registered) return false;
    }
    return true;
}

bool foreground_now(const std::string& output) {
    const auto on = output.rfind(kForeground);
    const auto off = output.rfind(kLostForeground);
    return on != std::string::npos && (off == std::string::npos || on > off);
}

}  // namespace

RoadSpec road_spec(std::string program) {
    RoadSpec spec;
    spec.program = std::move(program);
    spec.profile_json = road_profile_json();
    if (platform::env()->get("ASAN_OPTIONS").has_value()) {
        spec.boot_timeout = 120s;
        spec.step_timeout = 40s;
    }
    return spec;
}

void boot_for_suite(std::string program, Road*& road, std::string*& failure) {
    boot_for_suite(road_spec(std::move(program)), road, failure);
}

void boot_for_suite(RoadSpec spec, Road*& road, std::string*& failure) {
    auto booted = Road::boot(std::move(spec));
    if (booted) {
        road = std::move(*booted).release();
    } else {
        failure = new std::string(booted.error());
    }
}

Road::Road(RoadSpec spec) : spec_(std::move(spec)) {}

Road::~Road() {
    if (program_) {
        (void)quit();
        program_.reset();
    }
    phone_.reset();
    x_.reset();
    display_.reset();
    home_folder_.reset();
}

std::expected<std::unique_ptr<Road>, std::string> Road::boot(RoadSpec spec) {
    std::unique_ptr<Road> road(new Road(std::move(spec)));
    if (Step booted = road->boot_steps(); !booted) return std::unexpected(booted.error());
    return road;
}

Step Road::boot_steps() {
    home_ = home_folder_.emplace().path();
    profile_path_ = home_ / "road-profile.json";
    std::ofstream(profile_path_) << spec_.profile_json;

    auto started = display::XvfbDisplay::start();
    if (!started) return std::unexpected("Xvfb did not start: " + started.error().text);
    display_ = std::make_unique<display::XvfbDisplay>(std::move(*started));
    x_ = x_injector::XInjector::open(display_->name());
    if (!x_) return std::unexpected("the test cannot open display " + display_->name());

    if (spec_.plug_in_phone) {
        emulated_phone::PhoneBehaviour behaviour;
        behaviour.serial = unique_serial();
        phone_ = emulated_phone::EmulatedPhone::plug_in(behaviour);
    }

    auto environment = display::session_environment(home_, display_->name(), spec_.log_level,
                                                    // The test bed's sockets and preload library.
                                                    {"LD_PRELOAD", "UMOCKDEV_DIR"});
    // JavaScriptCore, built without the sanitizers, releases its shared pointers through the
    // program's own instrumented copy of the standard library's control block, whose type check
    // then fails on a block JavaScriptCore made; that check is left out for the program.
    const fs::path suppressions = home_ / "ubsan-suppressions.txt";
    std::ofstream(suppressions) << "vptr:bits/shared_ptr_base.h\n";
    const auto ubsan = std::ranges::find_if(environment,
                                            [](const std::string& v) { return v.starts_with("UBSAN_OPTIONS="); });
    if (ubsan != environment.end()) {
        *ubsan += ":suppressions=" + suppressions.string();
    } else {
        environment.push_back("UBSAN_OPTIONS=suppressions=" + suppressions.string());
    }
    // The suite's entries replace those of the same name (the first of a name is the one read).
    for (const std::string& entry : spec_.environment) {
        const std::string name = entry.substr(0, entry.find('=') + 1);
        std::erase_if(environment, [&](const std::string& v) { return v.starts_with(name); });
        environment.push_back(entry);
    }
    std::vector<std::string> argv = spec_.launcher;
    argv.push_back(spec_.program);
    auto program = display::SpawnedProgram::start({std::move(argv), std::move(environment)});
    if (!program) return std::unexpected("the program did not start: " + program.error().text);
    program_ = std::move(*program);
    if (!program_->wait_for_output("page loaded", spec_.boot_timeout)) {
        return std::unexpected(failure("the page never loaded"));
    }
    const bool shown = eventually(
        [&] {
            for (const auto& window : x_->top_levels(kTitle)) {
                if (window.viewable) main_window_ = window.window;
            }
            return main_window_.has_value();
        },
        spec_.boot_timeout, kLookAgain);
    if (!shown) return std::unexpected(failure("the main window never became visible"));
    // Keys reach the page's controls only once it has drawn them.
    const bool drawn = eventually(
        [&] {
            const auto picture = display::capture(display_->name(), main_window_);
            return picture && current_tab(*picture).has_value();
        },
        spec_.boot_timeout, kLookAgain);
    if (!drawn) return std::unexpected(failure("the page never drew its navigation bar with a current tab"));
    return {};
}

std::optional<int> Road::quit() {
    if (!program_) return std::nullopt;
    program_->terminate();
    return program_->wait(spec_.boot_timeout);
}

unsigned Road::key(const std::string& keysym) { return x_->keycode(keysym); }

const std::string& Road::display_name() const { return display_->name(); }

void Road::press_chord(const std::string& modifier, const std::string& keysym) {
    const unsigned held = key(modifier);
    x_->key_down(held);
    x_->tap(key(keysym));
    x_->key_up(held);
}

Step Road::screenshot(const fs::path& file, std::optional<platform::WindowId> window) {
    if (!window) window = main_window_;
    if (!window) return std::unexpected(failure("no window to take a picture of"));
    if (auto saved = display::save_screenshot(display_->name(), window, file); !saved) {
        return std::unexpected("the picture " + file.string() + " was not saved: " + saved.error().text);
    }
    return {};
}

Step Road::open_tab(std::size_t index) {
    if (Step focused = focus_main(); !focused) return focused;
    const auto window = x_->describe(*main_window_);
    if (!window) return std::unexpected(failure("the main window is gone"));
    std::vector<NavigationTab> tabs;
    const auto look = [&] {
        auto picture = display::capture(display_->name(), main_window_);
        tabs = picture ? road::navigation_tabs(*picture) : std::vector<NavigationTab>{};
        return filled_tab(tabs);
    };
    const auto at = [&](unsigned x, unsigned y) {
        x_->move_to(window->x + static_cast<int>(x), window->y + static_cast<int>(y));
    };
    const auto deadline = std::chrono::steady_clock::now() + spec_.step_timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // The bar is drawn once the page has rendered.
        if (!eventually([&] { return look() == index || tabs.size() > index; }, kPressPatience, kLookAgain)) continue;
        if (look() == index) return {};
        // A press the page takes before it has seen the pointer arrive may be lost; the label
        // brightens once it has.
        const unsigned before = tabs[index].brightest;
        at(tabs[index].middle(), kNavigationRow);
        eventually([&] { return look(), tabs.size() > index && tabs[index].brightest > before; }, kPressPatience,
                   kLookAgain);
        x_->click(1);
        // Off the bar, so that the tab's look is its own, not the pointer's.
        at(window->width - 20, window->height - 20);
        if (eventually([&] { return look() == index; }, kPressPatience, kLookAgain)) return {};
    }
    return std::unexpected(failure("the navigation bar never showed tab " + std::to_string(index) +
                                   " current (it shows " + std::to_string(tabs.size()) + " tabs)"));
}

Step Road::click_main(unsigned x, unsigned y) {
    if (Step focused = focus_main(); !focused) return focused;
    const auto window = x_->describe(*main_window_);
    if (!window) return std::unexpected(failure("the main window is gone"));
    const auto before = display::capture(display_->name(), main_window_);
    x_->move_to(window->x + static_cast<int>(x), window->y + static_cast<int>(y));
    // A press the page takes before it has seen the pointer arrive may be lost; what lies under
    // the pointer changes its look once it has (a control that does not is clicked all the same).
    const auto under_pointer_changed = [&](const display::Picture& now) {
        if (!before || now.width != before->width || now.height != before->height) return true;
        for (int dy = -kHoverReach; dy <= kHoverReach; ++dy) {
            for (int dx = -kHoverReach; dx <= kHoverReach; ++dx) {
                const int px = static_cast<int>(x) + dx;
                const int py = static_cast<int>(y) + dy;
                if (px < 0 || py < 0 || px >= static_cast<int>(now.width) || py >= static_cast<int>(now.height))
                    continue;
                const auto ux = static_cast<unsigned>(px);
                const auto uy = static_cast<unsigned>(py);
                if (now.at(ux, uy) != before->at(ux, uy)) return true;
            }
        }
        return false;
    };
    eventually(
        [&] {
            const auto now = display::capture(display_->name(), main_window_);
            return !now || under_pointer_changed(*now);
        },
        kPressPatience, kLookAgain);
    x_->click(1);
    x_->move_to(window->x + static_cast<int>(window->width) - 20, window->y + static_cast<int>(window->height) - 20);
    return {};
}

std::expected<display::Picture, std::string> Road::picture_main() {
    if (!main_window_) return std::unexpected(failure("no main window"));
    auto picture = display::capture(display_->name(), main_window_);
    if (!picture) return std::unexpected("the main window could not be pictured: " + picture.error().text);
    return std::move(*picture);
}

std::string Road::output() const { return program_ ? program_->output() : std::string(); }

int Road::program_pid() const { return program_ ? program_->pid() : -1; }

std::size_t Road::output_count(std::string_view text) const {
    const std::string all = output();
    std::size_t count = 0;
    for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size())) ++count;
    return count;
}

Step Road::wait_output_count(std::string_view text, std::size_t count, std::chrono::milliseconds timeout) {
    if (eventually([&] { return output_count(text) >= count; }, timeout, kLookAgain)) return {};
    return std::unexpected(
        failure("waited for \"" + std::string(text) + "\" to appear " + std::to_string(count) + " times"));
}

std::string Road::failure(std::string_view what) const {
    // GLib's own warnings (a file chooser fed keys before it is realised repeats one hundreds of
    // times) would push the program's log lines out of the tail.
    std::string all;
    const std::string raw = output();
    std::size_t begin = 0;
    while (begin < raw.size()) {
        const std::size_t end = std::min(raw.find('\n', begin), raw.size());
        const std::string_view line(raw.data() + begin, end - begin);
        if (!line.empty() && !line.starts_with("(vokta:")) {
            all.append(line);
            all.push_back('\n');
        }
        begin = end + 1;
    }
    if (all.size() > kOutputTail) all = "..." + all.substr(all.size() - kOutputTail);
    return std::string(what) + "\n--- program output ---\n" + all;
}

bool Road::main_shows(const std::function<bool(const display::Picture&)>& shows) {
    return eventually(
        [&] {
            const auto picture = display::capture(display_->name(), main_window_);
            return picture && shows(*picture);
        },
        spec_.step_timeout, kLookAgain);
}

Step Road::focus(platform::WindowId window, std::string_view name) {
    x_->focus(window);
    if (eventually([&] { return x_->focused() == window; }, spec_.step_timeout, kLookAgain)) return {};
    return std::unexpected(failure("the " + std::string(name) + " window never took the input focus"));
}

Step Road::start_session() {
    if (Step focused = focus_main(); !focused) return focused;
    const auto deadline = std::chrono::steady_clock::now() + spec_.step_timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // Pressed again only while no session is up: a press that lands after the first one
        // started it finds Start disabled.
        press_chord("Alt_L", "s");
        if (phone_->wait_for_registered({1, 2, 3}, kPressPatience) &&
            phone_->mode() == emulated_phone::PhoneMode::Accessory) {
            return {};
        }
    }
    return std::unexpected(failure("Alt+S never brought the phone into accessory mode with ids 1, 2, 3 registered"));
}

Step Road::choose_profile(const std::string& access_key) {
    if (Step focused = focus_main(); !focused) return focused;
    std::set<platform::WindowId> before;
    for (const auto& window : x_->top_levels()) before.insert(window.window);
    // One press: a second one while the first chooser is on its way may open another.
    press_chord("Alt_L", access_key);
    std::optional<platform::WindowId> chooser;
    eventually(
        [&] {
            for (const auto& window : x_->top_levels()) {
                if (window.viewable && !before.contains(window.window) && window.title != kTitle)
                    chooser = window.window;
            }
            return chooser.has_value();
        },
        spec_.step_timeout, kLookAgain);
    if (!chooser) return std::unexpected(failure("Alt+" + access_key + " never opened a file chooser"));
    if (Step focused = focus(*chooser, "file chooser"); !focused) return focused;
    // Keys that arrive before GTK has drawn what takes them are dropped, and typed again they
    // would add to the first (and a Return after the dialog closed would reach the main window's
    // file button): each key waits for the dialog to have drawn the effect of the one before.
    // The dialog's picture once it is more than one colour, no longer `from`, and three pictures
    // in a row are alike.
    std::optional<display::Picture> last;
    const auto drawn_apart = [&](const std::optional<display::Picture>& from) {
        last.reset();
        int alike = 0;
        return eventually(
            [&] {
                auto now = display::capture(display_->name(), *chooser);
                if (!now || one_colour(*now) || (from && now->rgb == from->rgb)) {
                    alike = 0;
                    return false;
                }
                alike = last && last->rgb == now->rgb ? alike + 1 : 0;
                last = std::move(*now);
                return alike >= 2;
            },
            spec_.step_timeout, 100ms);
    };
    if (!drawn_apart(std::nullopt)) return std::unexpected(failure("the file chooser never drew itself"));
    // Ctrl+L opens the location entry (and closes it again when pressed twice).
    std::optional<display::Picture> before_entry = last;
    press_chord("Control_L", "l");
    if (!drawn_apart(before_entry))
        return std::unexpected(failure("Ctrl+L never opened the file chooser's location entry"));
    std::optional<display::Picture> empty_entry = last;
    x_->type_text(profile_path_.string());
    if (!drawn_apart(empty_entry))
        return std::unexpected(failure("the file chooser's location entry never showed the typed path"));
    x_->tap(key("Return"));
    const bool closed = eventually(
        [&] {
            const auto window = x_->describe(*chooser);
            return !window || !window->viewable;
        },
        spec_.step_timeout, kLookAgain);
    if (!closed) return std::unexpected(failure("the file chooser stayed open after the profile's path"));
    return {};
}

std::optional<platform::WindowId> Road::find_mapping_window() {
    for (const auto& window : x_->top_levels(kTitle)) {
        if (window.viewable && window.window != main_window_) return window.window;
    }
    return std::nullopt;
}

Step Road::play(const std::string& access_key) {
    if (Step focused = focus_main(); !focused) return focused;
    mapping_window_.reset();
    // Play is disabled until the page has the session and has judged the profile; a press before
    // that is lost, and one after plays, so it waits for the button.
    if (access_key == "g" && !main_shows(play_enabled)) {
        return std::unexpected(failure("the Play panel never offered Play (its Play button stayed disabled)"));
    }
    const std::size_t workers = output_count(kWorkerStarted);
    press_chord("Alt_L", access_key);
    eventually([&] { return (mapping_window_ = find_mapping_window()).has_value(); }, spec_.step_timeout, kLookAgain);
    if (!mapping_window_) return std::unexpected(failure("Alt+" + access_key + " never opened the mapping window"));
    if (Step started = wait_output_count(kWorkerStarted, workers + 1, spec_.step_timeout); !started) return started;
    // The new window may have had the focus before the input worker started, which then takes it
    // as foreground without a word; going through the main window makes the worker say so.
    if (Step focused = focus(*main_window_, "main"); !focused) return focused;
    return focus_mapping();
}

std::vector<hid_reports::ContactPath> Road::phone_paths() const {
    hid_reports::ContactTracker tracker;
    if (phone_) {
        for (const auto& event : phone_->hid_events(kTouchId, 0)) {
            if (const auto point = hid_reports::decode_touch(event.report)) tracker.feed(*point);
        }
    }
    return tracker.paths();
}

Step Road::engine_plays(const TouchPaths& given) {
    const TouchPaths paths = given ? given : TouchPaths([this] { return phone_paths(); });
    const auto starting_at = [&](hid_reports::ReportPoint at) {
        const auto all = paths();
        return static_cast<std::size_t>(std::ranges::count_if(all, [&](const hid_reports::ContactPath& path) {
            return !path.points.empty() && path.points.front() == at;
        }));
    };
    const auto tap_at = on_phone(kTapAt);
    const std::size_t taps = starting_at(tap_at);
    bool tapped = false;
    const auto deadline = std::chrono::steady_clock::now() + spec_.step_timeout;
    while (!tapped && std::chrono::steady_clock::now() < deadline) {
        // Pressed again only to find out when the profile is in; what earlier presses add is
        // over before the pad's contact below.
        x_->key_down(key(keys::kTap));
        tapped = eventually([&] { return starting_at(tap_at) > taps; }, kPressPatience, kLookAgain);
        x_->key_up(key(keys::kTap));
    }
    if (!tapped)
        return std::unexpected(failure("the tap's key never put a contact down: the engine never played the profile"));
    const auto pad_at = on_phone(kPadCentre);
    const std::size_t pads = starting_at(pad_at);
    x_->key_down(key(keys::kPadUp));
    const bool padded = eventually([&] { return starting_at(pad_at) > pads; }, spec_.step_timeout, kLookAgain);
    x_->key_up(key(keys::kPadUp));
    if (!padded) return std::unexpected(failure("the pad's key put no contact down after the tap's had"));
    const bool lifted = eventually(
        [&] {
            const auto all = paths();
            return std::ranges::all_of(all, [](const hid_reports::ContactPath& path) { return path.lifted; });
        },
        spec_.step_timeout, kLookAgain);
    if (!lifted) return std::unexpected(failure("a contact of the tap's or the pad's key stayed down"));
    return {};
}

Step Road::focus_mapping() {
    if (!mapping_window_) return std::unexpected(failure("no mapping window to focus"));
    if (x_->focused() == *mapping_window_ && foreground_now(output())) return {};
    const std::size_t seen = output_count(kForeground);
    if (Step focused = focus(*mapping_window_, "mapping"); !focused) return focused;
    if (eventually([&] { return output_count(kForeground) > seen; }, spec_.step_timeout, kLookAgain)) return {};
    return std::unexpected(failure("the program never saw its mapping window in the foreground"));
}

Step Road::focus_main() {
    if (!main_window_) return std::unexpected(failure("no main window"));
    const bool mapping_was_foreground = mapping_window_ && foreground_now(output());
    if (Step focused = focus(*main_window_, "main"); !focused) return focused;
    if (!mapping_was_foreground ||
        eventually([&] { return !foreground_now(output()); }, spec_.step_timeout, kLookAgain)) {
        return {};
    }
    return std::unexpected(failure("the program never saw its mapping window lose the foreground"));
}

Step Road::close_mapping() {
    if (!mapping_window_) return std::unexpected(failure("no mapping window to close"));
    x_->request_close(*mapping_window_);
    const bool gone = eventually(
        [&] {
            const auto window = x_->describe(*mapping_window_);
            return !window || !window->viewable;
        },
        spec_.step_timeout, kLookAgain);
    if (!gone) return std::unexpected(failure("the mapping window stayed after a close request"));
    mapping_window_.reset();
    return {};
}

Step Road::wait_session_stopped() {
    if (eventually([&] { return all_unregistered(*phone_); }, spec_.step_timeout, kLookAgain)) return {};
    return std::unexpected(failure("the HID session's devices stayed registered on the phone"));
}

Step Road::stop_session() {
    if (Step focused = focus_main(); !focused) return focused;
    const auto deadline = std::chrono::steady_clock::now() + spec_.step_timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // Pressed again only while devices are registered: a late press finds Stop disabled.
        press_chord("Alt_L", "x");
        if (eventually([&] { return all_unregistered(*phone_); }, kPressPatience, kLookAgain)) {
            mapping_window_.reset();
            return {};
        }
    }
    return std::unexpected(failure("Alt+X never stopped the HID session"));
}

}  // namespace vokta::testing::road
