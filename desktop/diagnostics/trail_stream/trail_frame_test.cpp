#include "desktop/diagnostics/trail_stream/trail_frame.hpp"

#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace vokta::trail_stream {
namespace {

TEST(TrailFrameTest, MessagesListTheDownSlotsAsFloats) {
    TrailFrame frame;
    frame.cursor = std::pair{12.5, 50.0};
    frame.fingers[0] = {10.0, true, 20.0};
    frame.fingers[3] = {1.0, false, 1.0};
    frame.fingers[9] = {99.5, true, 0.25};
    frame.timestamp_ms = 1234.5;
    EXPECT_EQ(frame_message(frame),
              R"({"cursor":[12.5,50.0],"fingers":[[0.0,1.0,10.0,20.0],[9.0,1.0,99.5,0.25]],"timestampMs":1234.5})");
}

TEST(TrailFrameTest, NoCursorAndNoContactDownGiveNullAndAnEmptyArray) {
    TrailFrame frame;
    frame.fingers[2] = {5.0, false, 5.0};
    frame.timestamp_ms = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(frame_message(frame), R"({"cursor":null,"fingers":[],"timestampMs":null})");
}

TEST(TrailFrameTest, APerfLineHoldsTheFiveMetricsInOrder) {
    const TrailPerf perf{.coalesced = 2,
                         .published = 4,
                         .publish_total_ns = 2'000'000,
                         .publish_max_ns = 1'500'000,
                         .sent = 0,
                         .send_total_ns = 0,
                         .send_max_ns = 0};
    EXPECT_EQ(perf_line(perf, "2026-12-16T19:00:00Z"),
              R"({"kind":"runtime-perf","metrics":{)"
              R"("engine.trails.coalesced":{"avg":0.0,"count":2,"max":0.0,"total":2},)"
              R"("engine.trails.publish":{"avg":0.0,"count":4,"max":0.0,"total":4},)"
              R"("engine.trails.publish.ms":{"avg":0.5,"count":4,"max":1.5,"total":2.0},)"
              R"("engine.trails.send.ms":{"avg":0.0,"count":0,"max":0.0,"total":0.0},)"
              R"("engine.trails.sent":{"avg":0.0,"count":0,"max":0.0,"total":0}},"ts":"2026-12-16T19:00:00Z"})");
}

TEST(TrailFrameTest, OnlyTheExactTokenAsTextAdmits) {
    const std::string token = "0123456789abcdef4123456789abcdef";
    struct Case {
        const char* name;
        bool is_text;
        std::string message;
        bool admitted;
    };
    for (const Case& c : {
             Case{"the token", true, token, true},
             Case{"the token as binary", false, token, false},
             Case{"the token in capitals", true, "0123456789ABCDEF4123456789ABCDEF", false},
             Case{"the token less its first digit", true, token.substr(1), false},
             Case{"nothing", true, "", false},
             Case{"the token and more", true, token + "0", false},
         }) {
        EXPECT_EQ(admits(c.is_text, c.message, token), c.admitted) << c.name;
    }
}

}  // namespace
}  // namespace vokta::trail_stream
