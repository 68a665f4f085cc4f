#pragma once
// An AppHandle without windows on screen, for tests of the code that drives the shell.
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/window_shell/shell.hpp"

namespace vokta::commands::testing {

namespace ws = platform::window_shell;

class FakeApp : public ws::AppHandle {
public:
    FakeApp() { config_.version = "0.10.3100"; }

    ws::StateRegistry& state() override { return states_; }
    const ws::ShellConfig& config() const override { return config_; }

    platform::Result<void> emit(std::string_view event, std::string payload) override {
        const std::scoped_lock lock(mutex_);
        if (fail_emit) {
            return std::unexpected(platform::Error{0, "window shell stopped"});
        }
        emitted.push_back({std::string(event), "*", std::move(payload)});
        return {};
    }
    platform::Result<void> emit_to(std::string_view label, std::string_view event, std::string payload) override {
        const std::scoped_lock lock(mutex_);
        emitted.push_back({std::string(event), std::string(label), std::move(payload)});
        return {};
    }
    bool has_window(std::string_view label) override {
        const std::scoped_lock lock(mutex_);
        return has_main && label == "main";
    }
    platform::Result<bool> is_window_visible(std::string_view) override {
        const std::scoped_lock lock(mutex_);
        if (visibility_fails) {
            return std::unexpected(platform::Error{0, "window shell stopped"});
        }
        return main_visible;
    }
    platform::Result<void> show_window(std::string_view) override {
        const std::scoped_lock lock(mutex_);
        ++show_calls;
        main_visible = true;
        return {};
    }
    platform::Result<void> create_window(ws::WindowConfig) override { return {}; }
    platform::Result<void> close_window(std::string_view) override { return {}; }
    void request_exit(int code) override {
        const std::scoped_lock lock(mutex_);
        exit_code = code;
    }
    void run_on_main_thread(std::function<void()> work) override { work(); }

    struct Emitted {
        std::string event;
        std::string to;
        std::string payload;
    };

    std::mutex mutex_;  // guards everything below
    std::vector<Emitted> emitted;
    bool fail_emit = false;
    bool has_main = true;
    bool main_visible = false;
    bool visibility_fails = false;
    int show_calls = 0;
    int exit_code = -1;

private:
    ws::StateRegistry states_;
    ws::ShellConfig config_;
};

// The answer of a recorded call, written by whichever thread answers and read by the test.
class RecordedAnswer {
public:
    using Value = std::pair<bool, std::string>;

    void set(Value value) {
        const std::scoped_lock lock(mutex_);
        value_ = std::move(value);
    }
    [[nodiscard]] bool has_value() const {
        const std::scoped_lock lock(mutex_);
        return value_.has_value();
    }
    [[nodiscard]] std::optional<Value> get() const {
        const std::scoped_lock lock(mutex_);
        return value_;
    }
    [[nodiscard]] Value value_or(Value fallback) const { return get().value_or(std::move(fallback)); }

private:
    mutable std::mutex mutex_;
    std::optional<Value> value_;
};

// A call whose answer is recorded; `answer->has_value()` tells whether it came.
struct RecordedCall {
    ws::CommandCall call;
    std::shared_ptr<RecordedAnswer> answer;
};

inline RecordedCall recorded_call(std::string name, ws::Payload payload, std::string label = "main") {
    auto answer = std::make_shared<RecordedAnswer>();
    ws::CommandReply reply([answer](bool ok, std::string text) { answer->set(std::pair{ok, std::move(text)}); });
    return RecordedCall{ws::CommandCall{std::move(name), std::move(payload), std::move(label), reply}, answer};
}

}  // namespace vokta::commands::testing
