#include "testing/phone_app/arrival_report.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/json/value.hpp"

namespace vokta::testing::phone_app {
namespace {

using namespace std::chrono_literals;

// A stream at 125 Hz with one lost number, a late and an early packet, a hide, a resume after a
// pause and a tap flash: each figure of the report counts one of them.
TEST(ArrivalReport, CountsWhatTheReceivedPacketsShow) {
    const auto t0 = std::chrono::steady_clock::time_point(50s);
    struct Arrival {
        std::chrono::milliseconds at;
        std::uint16_t seq;
        std::uint8_t flags;
    };
    const Arrival arrivals[] = {
        {0ms, 65534, 1}, {8ms, 65535, 1}, {16ms, 0, 1},  {24ms, 2, 1},  {60ms, 3, 1},
        {62ms, 4, 1},    {70ms, 5, 0},    {400ms, 6, 1}, {408ms, 7, 3},
    };
    ArrivalWindow window{t0, {}};
    for (const auto& a : arrivals) window.packets.push_back({t0 + a.at, CursorPacket{1, a.flags, a.seq, 100, 200}});

    const auto text = arrival_report_json(window, t0 + 1s, {"run", "r1", "r1", 125});
    const auto report = json::parse(text);
    ASSERT_TRUE(report.has_value()) << text;
    const auto& r = *report;
    EXPECT_EQ(r["kind"], "run");
    EXPECT_EQ(r["requestId"], "r1");
    EXPECT_EQ(r["runId"], "r1");
    EXPECT_DOUBLE_EQ(r["secs"].get<double>(), 1.0);
    EXPECT_EQ(r["packets"], 9);
    // Gaps 8, 8, 8, 36, 2, 8, 330, 8 ms.
    EXPECT_DOUBLE_EQ(r["p50Ms"].get<double>(), 8.0);
    EXPECT_DOUBLE_EQ(r["p95Ms"].get<double>(), 330.0);
    EXPECT_DOUBLE_EQ(r["maxMs"].get<double>(), 330.0);
    EXPECT_EQ(r["gapsOver1p5t"], 2);
    EXPECT_EQ(r["gapsUnder0p5t"], 1);
    EXPECT_EQ(r["gapsOver3t"], 2);
    EXPECT_EQ(r["gapsOverTPlus4"], 2);
    EXPECT_EQ(r["seqMissing"], 1) << "the wrap from 65535 to 0 loses nothing";
    EXPECT_EQ(r["edgesShow"], 2);
    EXPECT_EQ(r["edgesHide"], 1);
    EXPECT_EQ(r["hidePackets"], 1);
    EXPECT_EQ(r["edgesFlash"], 1);
    EXPECT_EQ(r["resumes"], 1);
    EXPECT_EQ(r["targetHz"], 125);
    EXPECT_FALSE(r.contains("readerLateMs"));
}

TEST(ArrivalReport, AnEmptyWindowStillCarriesEveryRequiredMember) {
    const auto t0 = std::chrono::steady_clock::time_point(50s);
    const auto report = json::parse(arrival_report_json({t0, {}}, t0, {}));
    ASSERT_TRUE(report.has_value());
    for (const char* name : {"kind", "secs", "packets", "p50Ms", "p95Ms", "p99Ms", "p999Ms", "maxMs", "gapsOver1p5t",
                             "gapsUnder0p5t", "gapsOver3t", "gapsOverTPlus4", "seqMissing", "edgesShow", "edgesHide",
                             "hidePackets", "edgesFlash", "resumes", "targetHz"}) {
        EXPECT_TRUE(report->contains(name)) << name;
    }
    EXPECT_TRUE(report->at("requestId").is_null());
    EXPECT_EQ(report->at("kind"), "latest");
}

}  // namespace
}  // namespace vokta::testing::phone_app
