#pragma once
// An application handle with no windows that takes every event and drops it, and a cursor-link
// socket that keeps what is sent through it, for the cursor link's fuzzers and benchmark, which
// build no test doubles.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/cursor_link/message_origin.hpp"
#include "platform/window_shell/shell.hpp"

namespace vokta::cursor_link::fuzzing {

namespace ws = platform::window_shell;

class SilentApp final : public ws::AppHandle {
public:
    ws::StateRegistry& state() override { return states_; }
    const ws::ShellConfig& config() const override { return config_; }
    platform::Result<void> emit(std::string_view, std::string) override { return {}; }
    platform::Result<void> emit_to(std::string_view, std::string_view, std::string) override { return {}; }
    bool has_window(std::string_view) override { return false; }
    platform::Result<bool> is_window_visible(std::string_view) override { return false; }
    platform::Result<void> show_window(std::string_view) override { return {}; }
    platform::Result<void> create_window(ws::WindowConfig) override { return {}; }
    platform::Result<void> close_window(std::string_view) override { return {}; }
    void request_exit(int) override {}
    void run_on_main_thread(std::function<void()> work) override { work(); }

private:
    ws::StateRegistry states_;
    ws::ShellConfig config_;
};

class KeptSocket final : public LanSocket {
public:
    platform::Result<void> send_to(const LanAddress&, std::span<const std::uint8_t> bytes) override {
        sent.emplace_back(bytes.begin(), bytes.end());
        return {};
    }
    std::vector<std::string> sent;
};

}  // namespace vokta::cursor_link::fuzzing
