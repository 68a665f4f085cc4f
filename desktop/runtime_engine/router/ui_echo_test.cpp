#include "desktop/runtime_engine/router/ui_echo.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop/runtime_engine/router/testing/router_fixture.hpp"

namespace vokta::runtime_engine::router {
namespace {

using engine_bridge::events::CaptureStateMode;
using json::Value;
using testing::RecordingApp;
using testing::RouterHarness;

// An emitter whose first emission waits until the test opens it.
class SlowWindow {
public:
    std::expected<void, std::string> emit(const Value& payload) {
        std::unique_lock lock(mutex_);
        payloads_.push_back(payload);
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
        return {};
    }
    void open() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Waits up to five seconds for `count` emissions.
    bool await(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return payloads_.size() >= count; });
    }
    std::vector<Value> payloads() {
        const std::lock_guard lock(mutex_);
        return payloads_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Value> payloads_;
    bool open_ = false;
};

EngineUiState numbered(std::uint32_t n) {
    EngineUiState state;
    state.recoil = context::RecoilLevel{n, 0, 0, 0};
    return state;
}

// Runs the echo loop on a thread the test joins once the echo is destroyed.
struct HeldThread {
    std::function<void()> body;
    std::thread thread;
    UiEcho::Spawn spawn() {
        return [this](std::function<void()> run) -> std::expected<void, std::string> {
            body = std::move(run);
            return {};
        };
    }
    void start() { thread = std::thread(body); }
    void join() {
        if (thread.joinable()) {
            thread.join();
        }
    }
    ~HeldThread() { join(); }
};

TEST(UiEchoTest, PostsBeforeTheThreadRunsCoalesceIntoTheLatest) {
    HeldThread held;
    SlowWindow window;
    window.open();
    {
        UiEcho echo([&](const Value& payload) { return window.emit(payload); }, held.spawn());
        echo.post(numbered(1));
        echo.post(numbered(2));
        held.start();
        ASSERT_TRUE(window.await(1));
        EXPECT_EQ(echo.latest(), numbered(2));
    }
    held.join();
    ASSERT_EQ(window.payloads().size(), 1U);
    EXPECT_EQ(window.payloads()[0]["recoil"]["index"], 2);
}

TEST(UiEchoTest, PostsDuringASlowEmissionGiveOneFurtherEvent) {
    SlowWindow window;
    HeldThread held;
    {
        UiEcho echo([&](const Value& payload) { return window.emit(payload); }, held.spawn());
        echo.post(numbered(1));
        held.start();
        ASSERT_TRUE(window.await(1));
        for (std::uint32_t n = 2; n <= 10; ++n) {
            echo.post(numbered(n));
        }
        window.open();
        ASSERT_TRUE(window.await(2));
        const std::vector<Value> payloads = window.payloads();
        EXPECT_LE(payloads.size(), 2U);
        EXPECT_EQ(payloads.back()["recoil"]["index"], 10);
    }
}

TEST(UiEchoTest, LatestIsKeptWithoutAThreadAndForgottenWhenDiscarded) {
    UiEcho echo([](const Value&) { return std::expected<void, std::string>{}; },
                [](std::function<void()>) -> std::expected<void, std::string> {
                    return std::unexpected(std::string("no threads"));
                });
    EXPECT_FALSE(echo.latest().has_value());
    echo.post(numbered(4));
    EXPECT_EQ(echo.latest(), numbered(4));
    echo.discard_pending();
    EXPECT_FALSE(echo.latest().has_value());
}

TEST(UiEchoTest, ProcessEchoEmitsToTheMappingWindow) {
    auto app = std::make_shared<RecordingApp>();
    ui_echo::post(app, numbered(7));
    EXPECT_EQ(ui_echo::latest_json()["recoil"]["index"], 7);
    ui_echo::discard_pending();
    EXPECT_TRUE(ui_echo::latest_json().is_null());
}

TEST(EngineUiStateTable, Serialisation) {
    struct Case {
        const char* label;
        EngineUiState state;
        const char* text;
    };
    EngineUiState state2;
    state2.captured = true;
    state2.capture_mode = CaptureStateMode::state2;
    state2.orientation = engine_bridge::ScreenOrientation::landscape_left;
    state2.keyboard_passthrough = true;
    EngineUiState released_state2;
    released_state2.capture_mode = CaptureStateMode::state2;
    released_state2.aiming = true;
    released_state2.recoil = context::RecoilLevel{0, 4, 3, 40};
    const Case cases[] = {
        {"captured in state2", state2,
         R"({"keyboardMode":"passthrough","mouseMode":"mapping","orientation":"landscapeLeft","captured":true,)"
         R"("captureMode":"state2","hideCursor":true,"aiming":false,"recoil":null})"},
        {"not captured", released_state2,
         R"({"keyboardMode":"mapping","mouseMode":"mapping","orientation":null,"captured":false,)"
         R"("captureMode":"off","hideCursor":false,"aiming":true,)"
         R"("recoil":{"index":0,"size":4,"level":3,"frequency":40}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(json::to_string(to_json(c.state)), c.text);
    }
}

TEST(EngineUiStateTable, BuiltFromTheEngineState) {
    RouterHarness h;
    h.state_.mouse_passthrough = true;
    h.state_.capture_active = true;
    h.state_.capture_mode = CaptureStateMode::state1;
    h.state_.recoil_echo = {RecoilTag::off, {1, 2, 3, 4}};
    const EngineUiState state = ui_state_of(h.state_);
    EXPECT_TRUE(state.mouse_passthrough);
    EXPECT_TRUE(state.captured);
    EXPECT_FALSE(state.recoil.has_value());
    EXPECT_FALSE(state.orientation.has_value());
}

}  // namespace
}  // namespace vokta::runtime_engine::router
