#pragma once
// The second window of the application: the same web app under the label "mapping", opened,
// sized and closed by the main window's web app, and the application's handling of the
// destruction of any of its windows, which keeps the captures and the HID session consistent
// when windows go away.
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>

#include "common/json/record.hpp"
#include "platform/window_shell/shell.hpp"

namespace vokta::mapping_window {

inline constexpr std::string_view mapping_label = "mapping";
inline constexpr std::string_view main_label = "main";
inline constexpr std::string_view probe_label = "native-probe";
inline constexpr std::string_view window_event = "vokta://mapping-window";
// Height of the window's content that does not show the mapping surface.
inline constexpr double chrome_height = 28.0;
inline constexpr int min_inner_size = 280;

struct MappingWindowOpenArgs {
    double width = 0.0;   // inner size, logical pixels
    double height = 0.0;
};

struct MappingWindowResizeArgs {
    double aspect = 0.0;  // width to height of the content
};

platform::window_shell::WindowConfig window_config(double width, double height);

// The logical width that gives the content `aspect` at the logical height `height`.
double width_for_aspect(double aspect, double height);

std::expected<void, std::string> open(platform::window_shell::AppHandle& app, const MappingWindowOpenArgs& args);
std::expected<void, std::string> resize(platform::window_shell::AppHandle& app, const MappingWindowResizeArgs& args);
std::expected<void, std::string> close(platform::window_shell::AppHandle& app);

// What the destroyed handling stops; each step is optional.
struct DestroyedSteps {
    std::function<void()> stop_hid_session;
    std::function<void(std::string_view reason)> release_mapping_capture;
    std::function<void(std::string_view reason)> release_native_input;
    std::function<void()> release_probe;
    std::function<void()> cancel_motion;  // clears the engine's relative-motion accumulator
};

// For every destroyed window of the application, on the shell's main thread; never waits for a
// worker thread.
void on_window_destroyed(platform::window_shell::AppHandle& app, std::string_view label, const DestroyedSteps& steps);

}  // namespace vokta::mapping_window

template <>
struct vokta::json::Record<vokta::mapping_window::MappingWindowOpenArgs> {
    using T = vokta::mapping_window::MappingWindowOpenArgs;
    static constexpr std::string_view name = "MappingWindowOpenArgs";
    static constexpr auto fields = std::tuple{field("width", &T::width), field("height", &T::height)};
};

template <>
struct vokta::json::Record<vokta::mapping_window::MappingWindowResizeArgs> {
    using T = vokta::mapping_window::MappingWindowResizeArgs;
    static constexpr std::string_view name = "MappingWindowResizeArgs";
    static constexpr auto fields = std::tuple{field("aspect", &T::aspect)};
};
