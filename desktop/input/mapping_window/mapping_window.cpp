#include "desktop/input/mapping_window/mapping_window.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "common/log/log.hpp"
#include "common/numeric.hpp"

namespace vokta::mapping_window {

namespace ws = platform::window_shell;

namespace {

constexpr std::string_view log_target = "vokta_lib::mapping_window";

int logical_pixels(double value) { return common::saturating_cast<int>(std::round(value)); }

std::unexpected<std::string> failed(std::string_view prefix, const platform::Error& error) {
    return std::unexpected(fmt::format("{}{}", prefix, error.text));
}

}  // namespace

ws::WindowConfig window_config(double width, double height) {
    ws::WindowConfig config;
    config.label = std::string(mapping_label);
    config.create = false;
    config.url = "index.html";
    config.title = "Vokta";
    config.width = logical_pixels(width);
    config.height = logical_pixels(height);
    config.min_width = min_inner_size;
    config.min_height = min_inner_size;
    config.background_color = ws::Rgba{14, 15, 18, 255};
    return config;
}

double width_for_aspect(double aspect, double height) { return std::max(aspect * (height - chrome_height), 1.0); }

std::expected<void, std::string> open(ws::AppHandle& app, const MappingWindowOpenArgs& args) {
    // A size that is not a finite positive number would reach the window system as garbage.
    const auto good = [](double v) { return std::isfinite(v) && v > 0.0; };
    if (!good(args.width) || !good(args.height)) {
        return std::unexpected(std::string("mapping_window_bad_size"));
    }
    if (app.has_window(mapping_label)) {
        if (auto sized = app.set_window_size(mapping_label, args.width, args.height); !sized) {
            return failed("mapping_window_resize_failed: ", sized.error());
        }
        if (auto focused = app.focus_window(mapping_label); !focused) {
            return failed("mapping_window_focus_failed: ", focused.error());
        }
        return {};
    }
    if (auto made = app.create_window(window_config(args.width, args.height)); !made) {
        return failed("mapping_window_open_failed: ", made.error());
    }
    VOKTA_LOG_INFO(log_target, "mapping window opened", {"width", args.width}, {"height", args.height});
    return {};
}

std::expected<void, std::string> resize(ws::AppHandle& app, const MappingWindowResizeArgs& args) {
    if (!std::isfinite(args.aspect) || !(args.aspect > 0.0)) {
        return std::unexpected(std::string("mapping_window_bad_aspect"));
    }
    if (!app.has_window(mapping_label)) {
        return {};
    }
    const auto scale = app.window_scale_factor(mapping_label);
    if (!scale) {
        return failed("mapping_window_resize_failed: ", scale.error());
    }
    const auto inner = app.window_inner_size(mapping_label);
    if (!inner) {
        return failed("mapping_window_resize_failed: ", inner.error());
    }
    const double height = static_cast<double>(inner->height) / *scale;
    if (auto sized = app.set_window_size(mapping_label, width_for_aspect(args.aspect, height), height); !sized) {
        return failed("mapping_window_resize_failed: ", sized.error());
    }
    return {};
}

std::expected<void, std::string> close(ws::AppHandle& app) {
    if (!app.has_window(mapping_label)) {
        return {};
    }
    if (auto closed = app.close_window(mapping_label); !closed) {
        return failed("mapping_window_close_failed: ", closed.error());
    }
    return {};
}

void on_window_destroyed(ws::AppHandle& app, std::string_view label, const DestroyedSteps& steps) {
    const auto run = [](const std::function<void()>& step) {
        if (step) {
            step();
        }
    };
    const auto release = [](const std::function<void(std::string_view)>& step) {
        if (step) {
            step("window-destroyed");
        }
    };
    run(steps.stop_hid_session);
    if (label == main_label) {
        if (app.has_window(mapping_label)) {
            if (auto closed = app.close_window(mapping_label); !closed) {
                VOKTA_LOG_WARN(log_target, fmt::format("close mapping window after main destroyed failed: {}",
                                                       closed.error().text));
            }
        }
    } else if (label == mapping_label) {
        if (auto sent = app.emit_to(main_label, window_event, R"({"event":"destroyed"})"); !sent) {
            VOKTA_LOG_WARN(log_target, fmt::format("emit mapping-window event failed: {}", sent.error().text));
        }
        release(steps.release_mapping_capture);
        release(steps.release_native_input);
    } else if (label == probe_label) {
        run(steps.cancel_motion);
        run(steps.release_probe);
        return;
    }
    run(steps.cancel_motion);
}

}  // namespace vokta::mapping_window
