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
#include "testing/road/navigation_bar.hpp"
#include "testing/road/road_profile.hpp"

namespace vokta::testing::road {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kTitle = "Vokta";
constexpr std::string_view kForeground = "native input: mapping window foreground";
constexpr std::string_view kWorkerStarted = "native input thread started";
constexpr std::string_view kLostForeground = "native input: mapping window lost foreground";
// One press of a key a page may miss, then this long for its effect before pressing again.
constexpr std::chrono::milliseconds kPressPatience = 4s;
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
    const auto ubsan = std::ranges::find_if(environment, [](const std::string& v) { return v.starts_with("UBSAN_OPTIONS="); });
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
    auto program = display::SpawnedProgram::start({{spec_.program}, std::move(environment)});
    if (!program) return std::unexpected("the program did not start: " + program.error().text);
    program_ = std::move(*program);
    if (!program_->wait_for_output("page loaded", spec_.boot_timeout)) {
        return std::unexpected(failure("the page never loaded"));
    }
    const bool shown = eventually([&] {
        for (const auto& window : x_->top_levels(kTitle)) {
            if (window.viewable) main_window_ = window.window;
        }
        return main_window_.has_value();
    }, spec_.boot_timeout, kLookAgain);
    if (!shown) return std::unexpected(failure("the main window never became visible"));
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
    return std::unexpected(failure("the navigation bar never showed tab " + std::to_string(index) + " current (it shows " +
                                   std::to_string(tabs.size()) + " tabs)"));
}

Step Road::click_main(unsigned x, unsigned y) {
    if (Step focused = focus_main(); !focused) return focused;
    const auto window = x_->describe(*main_window_);
    if (!window) return std::unexpected(failure("the main window is gone"));
    const auto before = display::capture(display_->name(), main_window_);
    x_->move_to(window->x + static_cast<int>(x), window->y + static_cast<int>(y));
    // A press the page takes before it has seen the pointer arrive may be lost; what lies under
    // the pointer changes its look once it has (a control that does not is clicked all the same).
    eventually([&] {
        const auto now = display::capture(display_->name(), main_window_);
        return !before || !now || now->rgb != before->rgb;
    }, kPressPatience, kLookAgain);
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
    return std::unexpected(failure("waited for \"" + std::string(text) + "\" to appear " + std::to_string(count) +
                                   " times"));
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

Step Road::focus(platform::WindowId window, std::string_view name) {
    x_->focus(window);
    if (eventually([&] { return x_->focused() == window; }, spec_.step_timeout, kLookAgain)) return {};
    return std::unexpected(failure("the " + std::string(name) + " window never took the input focus"));
}

Step Road::start_session() {
    if (Step focused = focus_main(); !focused) return focused;
    const auto deadline = std::chrono::steady_clock::now() + spec_.step_timeout;
    while (std::chrono::steady_clock::now() < deadline) {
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
    std::optional<platform::WindowId> chooser;
    const auto deadline = std::chrono::steady_clock::now() + spec_.step_timeout;
    while (!chooser && std::chrono::steady_clock::now() < deadline) {
        press_chord("Alt_L", access_key);
        eventually([&] {
            for (const auto& window : x_->top_levels()) {
                if (window.viewable && !before.contains(window.window) && window.title != kTitle) {
                    chooser = window.window;
                }
            }
            return chooser.has_value();
        }, kPressPatience, kLookAgain);
    }
    if (!chooser) return std::unexpected(failure("Alt+" + access_key + " never opened a file chooser"));
    if (Step focused = focus(*chooser, "file chooser"); !focused) return focused;
    // Ctrl+L opens the location entry; keys that arrive before GTK has realised it are dropped,
    // so the path is typed again (Ctrl+L then selects what the entry holds) until the dialog closes.
    const auto closed = [&] {
        const auto window = x_->describe(*chooser);
        return !window || !window->viewable;
    };
    const auto typing_deadline = std::chrono::steady_clock::now() + spec_.step_timeout;
    while (!closed() && std::chrono::steady_clock::now() < typing_deadline) {
        press_chord("Control_L", "l");
        x_->type_text(profile_path_.string());
        x_->tap(key("Return"));
        eventually(closed, kPressPatience, kLookAgain);
    }
    if (!closed()) return std::unexpected(failure("the file chooser stayed open after the profile's path"));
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
    const std::size_t workers = output_count(kWorkerStarted);
    const auto deadline = std::chrono::steady_clock::now() + spec_.step_timeout;
    while (!mapping_window_ && std::chrono::steady_clock::now() < deadline) {
        press_chord("Alt_L", access_key);
        eventually([&] { return (mapping_window_ = find_mapping_window()).has_value(); }, kPressPatience,
                   kLookAgain);
    }
    if (!mapping_window_) return std::unexpected(failure("Alt+" + access_key + " never opened the mapping window"));
    if (Step started = wait_output_count(kWorkerStarted, workers + 1, spec_.step_timeout); !started) return started;
    // The new window may have had the focus before the input worker started, which then takes it
    // as foreground without a word; going through the main window makes the worker say so.
    if (Step focused = focus(*main_window_, "main"); !focused) return focused;
    return focus_mapping();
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
    const bool gone = eventually([&] {
        const auto window = x_->describe(*mapping_window_);
        return !window || !window->viewable;
    }, spec_.step_timeout, kLookAgain);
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
        press_chord("Alt_L", "x");
        if (eventually([&] { return all_unregistered(*phone_); }, kPressPatience, kLookAgain)) {
            mapping_window_.reset();
            return {};
        }
    }
    return std::unexpected(failure("Alt+X never stopped the HID session"));
}

}  // namespace vokta::testing::road
