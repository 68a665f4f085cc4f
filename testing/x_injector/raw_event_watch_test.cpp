#include "testing/x_injector/raw_event_watch.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "testing/display/xvfb.hpp"
#include "testing/x_injector/x_injector.hpp"

namespace vokta::testing::x_injector {
namespace {

using namespace std::chrono_literals;
using Kind = RawEventWatch::Kind;
using Clock = RawEventWatch::Clock;

// One private display for the suite: the injector makes the events, the watch hears them.
class RawEventWatchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        auto started = display::XvfbDisplay::start();
        ASSERT_TRUE(started) << started.error().text;
        display_ = std::make_unique<display::XvfbDisplay>(std::move(*started));
        injector_ = XInjector::open(display_->name());
        watch_ = RawEventWatch::open(display_->name());
    }
    static void TearDownTestSuite() {
        watch_.reset();
        injector_.reset();
        display_.reset();
    }
    void SetUp() override {
        ASSERT_NE(injector_, nullptr);
        ASSERT_NE(watch_, nullptr);
    }

    static inline std::unique_ptr<display::XvfbDisplay> display_;
    static inline std::unique_ptr<XInjector> injector_;
    static inline std::unique_ptr<RawEventWatch> watch_;
};

struct Case {
    const char* what;
    std::function<void(XInjector&)> inject;
    Kind kind;
    std::optional<std::string> keysym;  // the awaited key's detail; none for "any"
    std::optional<unsigned> button;
    bool heard;
};

TEST_F(RawEventWatchTest, HearsOnlyTheAwaitedKindAndDetailAfterTheInjection) {
    const Case cases[] = {
        {"a key press by its keycode", [](XInjector& x) { x.tap(x.keycode("w")); }, Kind::KeyDown, "w", {}, true},
        {"another key's press", [](XInjector& x) { x.tap(x.keycode("w")); }, Kind::KeyDown, "q", {}, false},
        {"a button press", [](XInjector& x) { x.click(1); }, Kind::ButtonDown, {}, 1u, true},
        {"another button", [](XInjector& x) { x.click(1); }, Kind::ButtonDown, {}, 3u, false},
        {"relative motion", [](XInjector& x) { x.move_by(3, 0); }, Kind::Motion, {}, {}, true},
        {"a key press as motion", [](XInjector& x) { x.tap(x.keycode("w")); }, Kind::Motion, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<unsigned> detail = c.button;
        if (c.keysym) detail = injector_->keycode(*c.keysym);
        const auto before = Clock::now();
        c.inject(*injector_);
        const auto heard = watch_->wait_for(c.kind, detail, before, c.heard ? 5000ms : 300ms);
        EXPECT_EQ(heard.has_value(), c.heard);
        if (heard) {
            EXPECT_GT(*heard, before);
            EXPECT_LE(*heard, Clock::now());
        }
    }
}

TEST_F(RawEventWatchTest, GivesTheFirstEventAfterTheGivenTimeAndNoneBeforeIt) {
    const unsigned key = injector_->keycode("e");
    const auto before = Clock::now();
    injector_->tap(key);
    const auto first = watch_->wait_key_press(key, before, 5000ms);
    ASSERT_TRUE(first);
    // Nothing newer yet: waiting after the first press finds none.
    EXPECT_FALSE(watch_->wait_key_press(key, *first, 300ms));
    injector_->tap(key);
    const auto second = watch_->wait_key_press(key, *first, 5000ms);
    ASSERT_TRUE(second);
    EXPECT_GT(*second, *first);
    // From the earlier time, the earlier press is the answer.
    EXPECT_EQ(watch_->wait_key_press(key, before, 0ms), first);
}

}  // namespace
}  // namespace vokta::testing::x_injector
