// The phone's report grammars, the sweep matching, and the fixed text forms the calibration log,
// the raw test and the cursor context write.
#include "desktop/cursor_link/cal_reports.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "desktop/cursor_link/calibration_log.hpp"
#include "desktop/cursor_link/cursor_context.hpp"
#include "desktop/cursor_link/raw_test_run.hpp"
#include "desktop/cursor_link/report_words.hpp"

#include <nlohmann/json.hpp>

namespace vokta::cursor_link {
namespace {

using namespace std::chrono_literals;

TEST(CalReports, CursorContextReadyWords) {
    struct Case {
        std::string_view text;
        std::optional<CursorContextReady> expected;
    };
    const Case cases[] = {
        {"12 3 -1", CursorContextReady{12, 3, -1}},
        {"12 3 -1 extra", CursorContextReady{12, 3, -1}},
        {"+12\t3  +7", CursorContextReady{12, 3, 7}},
        {"12 3", std::nullopt},
        {"12 4294967296 0", std::nullopt},
        {"-12 3 0", std::nullopt},
        {"12 3 2147483648", std::nullopt},
        {"18446744073709551615 0 0", CursorContextReady{18446744073709551615ULL, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_cursor_context_ready(split_words(c.text)), c.expected) << c.text;
}

TEST(CalReports, RawTestReadyAndHitWords) {
    const auto ready = parse_raw_test_ready(split_words("portrait 1080 2400 90 540 1200 -2"), "sid", 4, "raw");
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->display.target, "portrait");
    EXPECT_EQ(ready->display.rotation, 90);
    EXPECT_EQ(ready->display.display_id, -2);
    EXPECT_EQ(ready->ready_seq, 4U);
    EXPECT_EQ(ready->raw, "raw");
    for (const char* bad : {"portrait 1080 2400 65536 540 1200 0", "portrait 1080 2400 90 540 1200 0 8",
                            "portrait 1080 2400 90 540 1200"}) {
        EXPECT_FALSE(parse_raw_test_ready(split_words(bad), "sid", 0, bad)) << bad;
    }

    const auto hit = parse_raw_test_hit(split_words("landscape 0 5 4098 1 1 10.5 -3 1e2 7.25 123 100"), "sid");
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->x, 100.0);
    EXPECT_EQ(hit->raw_y, -3.0);
    EXPECT_EQ(hit->event_time_ms, 123U);
    for (const char* bad :
         {"landscape 0 5 4098 1 1 10.5 -3 1e2 7.25 -123 100", "landscape 0 5 4098 1 1 10.5 -3 inf 7.25 123 100",
          "landscape 0 5 4098 1 1 10.5 -3 1e2 7.25 123"}) {
        EXPECT_FALSE(parse_raw_test_hit(split_words(bad), "sid")) << bad;
    }
}

constexpr std::string_view kGeometry =
    "target=portrait w=720 h=1600 rot=0 capW=720 capH=1600 displayId=0 win=0,0,720,1600 real=1080x2400";

TEST(CalReports, GeometryKeys) {
    struct Case {
        std::string extra;
        bool readable;
    };
    const Case cases[] = {
        {"", true},
        {" w=+720", true},
        {" w=-1", false},
        {" w=", false},
        {" w=7e2", false},
        {" rot=65536", false},
        {" win=1,2,3", false},
        {" win=1,2,3,4,5", false},
        {" win=1,2,x,3,4", true},
        {" real=1080*2400", false},
        {" res=abc", true},
    };
    for (const auto& c : cases) {
        const std::string args = std::string(kGeometry) + c.extra;
        EXPECT_EQ(parse_raw_test_geometry("RAW_TEST_GEOM", "sid", args, 1).has_value(), c.readable) << args;
    }
    const std::string args = "real=1080x2400 target=landscape " + std::string(kGeometry.substr(16)) +
                             " target=reverseLandscape degraded=none,not_fullscreen,,none res=x src=mediaProjection";
    const auto record = parse_raw_test_geometry("RAW_TEST_READY2", "sid", args, 9);
    ASSERT_TRUE(record);
    const auto& g = std::get<CalRawTestReady2>(record->report).geometry;
    EXPECT_EQ(g.display.target, "reverseLandscape");
    EXPECT_EQ(g.real_metrics, (std::array<std::uint32_t, 2>{1080, 2400}));
    EXPECT_EQ(g.degraded, std::vector<std::string>{"not_fullscreen"});
    EXPECT_EQ(g.resource_orientation, 0);
    EXPECT_EQ(g.selected_source, "mediaProjection");
    EXPECT_EQ(g.raw, args);
    EXPECT_EQ(g.ready_seq, 9U);
    const auto plain = parse_raw_test_geometry("RAW_TEST_GEOM", "sid", kGeometry, 1);
    ASSERT_TRUE(plain);
    const auto& p = std::get<CalRawTestGeom>(plain->report).geometry;
    EXPECT_TRUE(p.degraded.empty());
    EXPECT_EQ(p.selected_source, "unknown");
}

TEST(CalReports, DirtyReasonLosesWhiteSpaceAndKeepsSixtyFourCharacters) {
    EXPECT_EQ(clean_dirty_reason(std::string(70, 'a')), std::string(64, 'a'));
    EXPECT_EQ(clean_dirty_reason("rot\tchanged now"), "rotchangednow");
    // Characters, not bytes: 64 two-byte letters survive whole.
    std::string wide;
    for (int i = 0; i < 70; ++i) wide += "\xC3\xA9";
    EXPECT_EQ(clean_dirty_reason(wide).size(), 128U);
}

TEST(CalReports, SweepMatching) {
    const auto since = std::chrono::steady_clock::time_point{} + 10s;
    CalRawTestHit hit;
    hit.target = "portrait";
    const auto observe = [&](const CalRecord& r, std::chrono::steady_clock::time_point now) {
        return match_sweep_hit(r, 0, since, now);
    };
    const auto matched = observe(CalRecord{hit}, since + 1500ms + 900us);
    ASSERT_TRUE(std::holds_alternative<SweepHit>(matched));
    EXPECT_EQ(std::get<SweepHit>(matched).elapsed_ms, 1500U);
    EXPECT_EQ(std::get<SweepHit>(observe(CalRecord{hit}, since - 1s)).elapsed_ms, 0U);
    CalRawTestHit other = hit;
    other.target = "landscape";
    EXPECT_TRUE(std::holds_alternative<SweepNoMatch>(observe(CalRecord{other}, since)));
    other = hit;
    other.action_masked = 1;
    EXPECT_TRUE(std::holds_alternative<SweepNoMatch>(observe(CalRecord{other}, since)));
    const auto error = observe(CalRecord{CalRawTestError{"sid", "timeout", "", "abc"}}, since);
    EXPECT_EQ(std::get<SweepError>(error).text, "timeout raw=abc");
    const auto detailed = observe(CalRecord{CalRawTestError{"sid", "e", "x y", "e x y"}}, since);
    EXPECT_EQ(std::get<SweepError>(detailed).text, "e:x y raw=e x y");
    EXPECT_TRUE(std::holds_alternative<SweepNoMatch>(observe(CalRecord{CalDisplayDirty{"r"}}, since)));
}

TEST(CalReports, FloatWords) {
    EXPECT_EQ(parse_f64_word("1e2"), 100.0);
    EXPECT_EQ(parse_f64_word("+.5"), std::nullopt);
    EXPECT_EQ(parse_f64_word("5."), 5.0);
    EXPECT_EQ(parse_f64_word("1e"), std::nullopt);
    EXPECT_EQ(parse_f64_word("nan"), std::nullopt);
    EXPECT_TRUE(std::isnan(*parse_f64_word("NaN", true)));
    EXPECT_EQ(parse_f64_word("-Infinity", true), -HUGE_VAL);
    EXPECT_EQ(parse_f64_word("1e999"), HUGE_VAL);
}

using Utc = std::chrono::system_clock::time_point;

Utc utc(int y, unsigned mo, unsigned d, int h, int mi, int s, std::chrono::nanoseconds fraction = {}) {
    return std::chrono::sys_days(std::chrono::year(y) / mo / d) + std::chrono::hours(h) + std::chrono::minutes(mi) +
           std::chrono::seconds(s) + std::chrono::duration_cast<Utc::duration>(fraction);
}

TEST(CalibrationLog, LineLayoutsAndFileName) {
    EXPECT_EQ(format_session_log_line(utc(2026, 12, 16, 14, 3, 7, 250ms), 1250ms, "PC", "text"),
              "14:03:07.250 +001250ms [ PC] text\n");
    EXPECT_EQ(format_session_log_line(utc(2026, 12, 16, 0, 0, 0), 61500ms, "APP", "x"),
              "00:00:00.000 +061500ms [APP] x\n");
    EXPECT_EQ(format_session_log_line(utc(2026, 12, 16, 0, 0, 0), 12345678ms, "PC", ""),
              "00:00:00.000 +12345678ms [ PC] \n");
    EXPECT_EQ(raw_test_log_name(utc(2026, 12, 31, 23, 59, 59, 999ms), "0123456789abcdef"),
              "ruzadi-raw-20261231-235959-01234567.log");
    EXPECT_EQ(first_line_utc(utc(2026, 1, 2, 9, 5, 3)), "2026-01-02 9:05:03.0 +00:00:00");
    EXPECT_EQ(first_line_utc(utc(2026, 1, 2, 19, 5, 3, 250ms)), "2026-01-02 19:05:03.25 +00:00:00");
    EXPECT_EQ(escape_log_text("a\r\nb\tc\x01\x7f"), "a\\r\\nb\\tc\\x01\\x7f");
}

TEST(RawTestForms, LogicalCoordinatesReportsAndPercents) {
    EXPECT_EQ(logical_coordinate(100), 32767U);
    EXPECT_EQ(logical_coordinate(0), 0U);
    EXPECT_EQ(logical_coordinate(50), 16384U);
    EXPECT_EQ(report_text(touch_report(true, 16384, 32767)), "[1, 0, 0, 64, 0, 0, 255, 127, 0, 0, 1]");
    EXPECT_EQ(report_text(touch_report(false, 16384, 32767)), "[0, 0, 0, 64, 0, 0, 255, 127, 0, 0, 0]");
    EXPECT_EQ(percent_text(50.0), "50");
    EXPECT_EQ(percent_text(12.5), "12.5");
    EXPECT_EQ(percent_text(1e21), "1000000000000000000000");
    EXPECT_EQ(percent_text(1e-7), "0.0000001");
    EXPECT_EQ(percent_text(-0.0), "-0");
    EXPECT_EQ(percent_text(HUGE_VAL), "inf");
}

TEST(RawTestForms, DisplayIdComesFromADesktopOrExternalDocumentOnly) {
    struct Case {
        const char* document;
        std::int32_t id;
    };
    const Case cases[] = {
        {R"({"topologyKind":"desktop","targetDisplayId":7})", 7},
        {R"({"topologyKind":"external_unknown","targetDisplayId":-3})", -3},
        {R"({"topologyKind":"internal","targetDisplayId":7})", 0},
        {R"({"topologyKind":"desktop","targetDisplayId":3000000000})", 0},
        {R"({"topologyKind":"desktop","targetDisplayId":1.5})", 0},
        {R"([1])", 0},
    };
    for (const auto& c : cases) {
        const auto value = json::parse(c.document);
        ASSERT_TRUE(value);
        EXPECT_EQ(raw_test_display_id(&*value), c.id) << c.document;
    }
    EXPECT_EQ(raw_test_display_id(nullptr), 0);
}

TEST(CursorContextText, FixedTwoDecimalsAndOneWordKinds) {
    const CursorContext context{5, 2, "desktop", 3, 0.001, 10.125, 1920.5, 1080};
    EXPECT_EQ(cursor_context_text(context), "CURSOR_CONTEXT 5 2 desktop 3 0.00 10.12 1920.50 1080.00 content_v1");
    EXPECT_TRUE(is_topology_kind_word("external_unknown"));
    for (const char* bad : {"", "two words", "tab\there", "line\n", "nb\xC2\xA0sp", "bell\x07"}) {
        EXPECT_FALSE(is_topology_kind_word(bad)) << bad;
    }
}

}  // namespace
}  // namespace vokta::cursor_link
