#include "desktop/bridge/serial_link/firmware_load.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/json/decode.hpp"
#include "common/log/testing.hpp"
#include "desktop/bridge/serial_link/reply_tracker.hpp"

namespace vokta::serial_link {
namespace {

using namespace std::chrono_literals;

const SteadyTime t0{100s};

FirmwareLoadCounters with_drops(std::uint32_t vdrop, std::uint32_t haov = 0) {
    FirmwareLoadCounters counters;
    counters.vendor_drops = vdrop;
    counters.hid_a_overflow = haov;
    counters.hid_a_water = 7;
    counters.vendor_water = 2;
    return counters;
}

TEST(FirmwareStatsLine, ReadsTheTwelveKeysAndSkipsWhatIsMalformed) {
    struct Case {
        std::string line;
        std::optional<FirmwareLoadCounters> expected;
    };
    FirmwareLoadCounters p50_only;
    p50_only.loop_p50_us = 5;
    FirmwareLoadCounters mixed;
    mixed.loop_p50_us = 7;
    mixed.vendor_drops = 9;
    const FirmwareLoadCounters full{120, 410, 900, 2300, 3, 1, 0, 17, 4, 1, 6, 8};
    const std::vector<Case> cases{
        {"  LOAD: p50=5  ", p50_only},
        {"load: p50=5", std::nullopt},
        {"LOAD p50=5", std::nullopt},
        {"LOA", std::nullopt},
        {" LOAD : p50=5", std::nullopt},
        {"LOAD:", FirmwareLoadCounters{}},
        {"LOAD:p50=+7 p95=-1 p99=12x max=4294967296 vdrop=3 vdrop=9", mixed},
        {"LOAD:\tp50=5 P95=4 p50 =3 p50= =2 p50=+ junk", p50_only},
        {"LOAD: p50=120 p95=410 p99=900 max=2300 vwater=3 hwater=1 mwater=0 vdrop=17 csup=4 haov=6 mbov=8 resync=1",
         full},
        {"LOAD: max=4294967295",
         [] {
             FirmwareLoadCounters c;
             c.loop_max_us = 4294967295u;
             return c;
         }()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_firmware_stats_line(c.line), c.expected) << c.line;
    }
}

TEST(LoadClamp, EngagesOnTheThirdLossyWindowAndReleasesAfterThreeCleanOnes) {
    SerialLinkState state{t0};
    log::testing::CapturedLog log;
    struct Window {
        std::uint32_t vdrop;
        std::uint32_t haov;
        std::uint32_t cadence;
    };
    // Baseline, three lossy (engaged at the third), one more lossy, three clean (released at the
    // third), a firmware restart counting as clean.
    const std::vector<Window> windows{{0, 0, 500},  {5, 0, 500},  {9, 0, 500},  {12, 0, 250}, {12, 1, 250},
                                      {12, 1, 250}, {12, 1, 250}, {12, 1, 500}, {0, 0, 500}};
    for (std::size_t i = 0; i < windows.size(); ++i) {
        apply_load_clamp(state, with_drops(windows[i].vdrop, windows[i].haov), true);
        EXPECT_EQ(state.touch_cadence_hz, windows[i].cadence) << "window " << i;
    }
    const auto clamped = log.find("clamped ESP32 touch move cadence: sustained firmware frame loss");
    ASSERT_TRUE(clamped);
    EXPECT_EQ(clamped->level, log::Level::Warn);
    EXPECT_EQ(clamped->field("windows"), "3");
    EXPECT_EQ(clamped->field("from_hz"), "500");
    EXPECT_EQ(clamped->field("to_hz"), "250");
    EXPECT_EQ(clamped->field("vdrop"), "12");
    EXPECT_EQ(clamped->field("hida_water"), "7");
    EXPECT_EQ(clamped->field("vendor_water"), "2");
    EXPECT_EQ(log.find_all("esp32 firmware dropped frames in this window").size(), 4u);
    const auto released = log.find("released ESP32 touch move clamp: no frame loss");
    ASSERT_TRUE(released);
    EXPECT_EQ(released->field("windows"), "3");
    EXPECT_EQ(log.find_all("clamped ESP32 touch move cadence: sustained firmware frame loss").size(), 1u);
}

TEST(LoadClamp, ADisabledClampReleasesAtTheNextWindowButKeepsCounting) {
    SerialLinkState state{t0};
    log::testing::CapturedLog log;
    for (const std::uint32_t vdrop : {0u, 1u, 2u, 3u}) {
        apply_load_clamp(state, with_drops(vdrop), true);
    }
    ASSERT_EQ(state.touch_cadence_hz, 250u);

    apply_load_clamp(state, with_drops(4), false);
    EXPECT_EQ(state.touch_cadence_hz, 500u);
    EXPECT_FALSE(state.clamp.engaged);
    EXPECT_TRUE(log.find("released ESP32 touch move clamp: disabled in settings"));
    EXPECT_EQ(state.clamp.lossy_windows, 4);

    // Switched on again, the runs already seen count.
    apply_load_clamp(state, with_drops(5), true);
    EXPECT_EQ(state.touch_cadence_hz, 250u);
}

TEST(LoadClamp, RunsStopAt255AndAResetStartsFromABaseline) {
    SerialLinkState state{t0};
    for (std::uint32_t vdrop = 0; vdrop < 300; ++vdrop) {
        apply_load_clamp(state, with_drops(vdrop), false);
    }
    EXPECT_EQ(state.clamp.lossy_windows, 255);
    for (int i = 0; i < 300; ++i) {
        apply_load_clamp(state, with_drops(299), false);
    }
    EXPECT_EQ(state.clamp.clean_windows, 255);

    state.reset_load_clamp();
    apply_load_clamp(state, with_drops(1000), true);
    EXPECT_EQ(state.clamp.lossy_windows, 0) << "the first window after a reset is the baseline";
}

TEST(FirmwareLoadSlot, KeepsTheLatestLineUntilTheNextHandshake) {
    SerialLinkState state{t0};
    log::testing::CapturedLog log;
    EXPECT_FALSE(take_firmware_stats_line(state, "/dev/ttyUSB0", "OK:APPLINK", t0));
    EXPECT_EQ(firmware_load_snapshot(state, t0), std::nullopt);

    ASSERT_TRUE(take_firmware_stats_line(state, "/dev/ttyUSB0", " LOAD: p50=120 vdrop=17 \r", t0));
    const auto logged = log.find("esp32 firmware load");
    ASSERT_TRUE(logged);
    EXPECT_EQ(logged->field("load"), "LOAD: p50=120 vdrop=17");
    EXPECT_EQ(logged->field("port"), "/dev/ttyUSB0");

    const auto stats = firmware_load_snapshot(state, t0 + 2500ms);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->line, "LOAD: p50=120 vdrop=17");
    EXPECT_EQ(stats->age_ms, 2500u);
    EXPECT_EQ(stats->loop_p50_us, 120u);
    EXPECT_EQ(json::encode_text(*stats),
              R"({"line":"LOAD: p50=120 vdrop=17","ageMs":2500,"loopP50Us":120,"loopP95Us":0,"loopP99Us":0,)"
              R"("loopMaxUs":0,"vendorWater":0,"hidAWater":0,"mouseWater":0,"vendorDrops":17,"cursorSuperseded":0,)"
              R"("resync":0,"hidAOverflow":0,"mouseOverflow":0})");
    EXPECT_EQ(describe(*stats),
              "FirmwareLoadStats { line: \"LOAD: p50=120 vdrop=17\", age_ms: 2500, loop_p50_us: 120, loop_p95_us: 0, "
              "loop_p99_us: 0, loop_max_us: 0, vendor_water: 0, hid_a_water: 0, mouse_water: 0, vendor_drops: 17, "
              "cursor_superseded: 0, resync: 0, hid_a_overflow: 0, mouse_overflow: 0 }");

    BridgeReplyTracker tracker;
    track_reply(tracker, "HANDSHAKE:vokta-5", state, t0 + 3s);
    EXPECT_EQ(firmware_load_snapshot(state, t0 + 3s), std::nullopt);
}

}  // namespace
}  // namespace vokta::serial_link
