#include "desktop/shell/lib/bridge_wiring.hpp"

#include <gtest/gtest.h>

#include "desktop/cursor_link/cursor_link_state.hpp"
#include "desktop/cursor_link/cursor_stream.hpp"

namespace vokta::lib {
namespace {

// The writer times a cursor frame's stay on the host on the clock the cursor stream stamps it
// with; without that clock the bridge route reports no host times at all.
TEST(BridgeLinkEnvironment, ReadsTheCursorStreamsClock) {
    const auto environment = bridge_link_environment();
    ASSERT_TRUE(environment.cursor_clock_us) << "the bridge's writer gets no cursor clock";
    EXPECT_TRUE(environment.cursor_writes);
    cursor_link::CursorLinkState state;
    const auto before = cursor_link::cursor_stream::now_us(state);
    const auto read = environment.cursor_clock_us();
    const auto after = cursor_link::cursor_stream::now_us(state);
    EXPECT_LE(before, read);
    EXPECT_LE(read, after);
}

}  // namespace
}  // namespace vokta::lib
