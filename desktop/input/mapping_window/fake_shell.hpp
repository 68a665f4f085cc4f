#pragma once
// A window shell stand-in for the tests of the mapping window and its capture: windows with a
// logical size and a scale, their native ids, and the events it was asked to send.
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/window_shell/shell.hpp"

namespace vokta::mapping_window::testing {

namespace ws = platform::window_shell;

class FakeShell final : public ws::AppHandle {
public:
    struct Sent {
        std::string to;
        std::string event;
        std::string payload;
    };

    ws::StateRegistry& state() override { return states_; }
    const ws::ShellConfig& config() const override { return config_; }
    platform::Result<void> emit(std::string_view event, std::string payload) override {
        return emit_to("*", event, std::move(payload));
    }
    platform::Result<void> emit_to(std::string_view label, std::string_view event, std::string payload) override {
        const std::scoped_lock lock(mutex_);
        if (fail_emits) {
            return std::unexpected(platform::Error{0, "window shell stopped"});
        }
        sent.push_back({std::string(label), std::string(event), std::move(payload)});
        return {};
    }
    bool has_window(std::string_view label) override {
        const std::scoped_lock lock(mutex_);
        return windows.contains(std::string(label));
    }
    platform::Result<bool> is_window_visible(std::string_view label) override { return has_window(label); }
    platform::Result<void> show_window(std::string_view) override { return {}; }
    platform::Result<void> create_window(ws::WindowConfig window) override {
        const std::scoped_lock lock(mutex_);
        if (fail_create) {
            return std::unexpected(platform::Error{0, "no display"});
        }
        windows[window.label] = next_id++;
        sizes[window.label] = {static_cast<double>(window.width), static_cast<double>(window.height)};
        created.push_back(std::move(window));
        return {};
    }
    platform::Result<void> close_window(std::string_view label) override {
        const std::scoped_lock lock(mutex_);
        windows.erase(std::string(label));
        closed.emplace_back(label);
        return {};
    }
    platform::Result<void> set_window_size(std::string_view label, double width, double height) override {
        const std::scoped_lock lock(mutex_);
        sizes[std::string(label)] = {width, height};
        return {};
    }
    platform::Result<void> focus_window(std::string_view label) override {
        const std::scoped_lock lock(mutex_);
        focused.emplace_back(label);
        return {};
    }
    platform::Result<double> window_scale_factor(std::string_view) override { return scale; }
    platform::Result<PhysicalSize> window_inner_size(std::string_view label) override {
        const std::scoped_lock lock(mutex_);
        const auto size = sizes[std::string(label)];
        return PhysicalSize{static_cast<int>(size.first * scale), static_cast<int>(size.second * scale)};
    }
    platform::Result<std::uint64_t> native_window(std::string_view label) override {
        const std::scoped_lock lock(mutex_);
        const auto found = windows.find(std::string(label));
        if (found == windows.end()) {
            return std::unexpected(platform::Error{0, "window not found"});
        }
        return found->second;
    }
    void request_exit(int) override {}
    void run_on_main_thread(std::function<void()> work) override { work(); }

    std::vector<Sent> sent_events(std::string_view event) {
        const std::scoped_lock lock(mutex_);
        std::vector<Sent> out;
        for (const auto& s : sent) {
            if (s.event == event) {
                out.push_back(s);
            }
        }
        return out;
    }

    std::mutex mutex_;  // guards everything below
    std::map<std::string, std::uint64_t, std::less<>> windows;
    std::uint64_t next_id = 0x400001;
    std::map<std::string, std::pair<double, double>, std::less<>> sizes;  // logical
    double scale = 1.0;
    std::vector<ws::WindowConfig> created;
    std::vector<std::string> closed;
    std::vector<std::string> focused;
    std::vector<Sent> sent;
    bool fail_emits = false;
    bool fail_create = false;

private:
    ws::StateRegistry states_;
    ws::ShellConfig config_;
};

}  // namespace vokta::mapping_window::testing
