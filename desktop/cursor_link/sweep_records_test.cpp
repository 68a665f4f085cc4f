// The artifact's records and the final report: member order, the forms of absent and
// non-finite values, the file name and the plain-text report.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include <nlohmann/json.hpp>

#include "desktop/cursor_link/sweep_artifact.hpp"
#include "desktop/cursor_link/sweep_report.hpp"
#include "desktop/cursor_link/sweep_test_support.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::cursor_link {
namespace {

constexpr std::string_view kHead =
    R"("schemaVersion":1,"geometryModelVersion":"closed-form-v3","verdictAlgoVersion":2,)";

std::string head(std::string_view kind) { return R"({"t":")" + std::string(kind) + "\"," + std::string(kHead); }

ReadyReport legacy_ready() {
    ReadyReport r;
    r.raw = "portrait 1080 2400 0 1080 2400 0";
    r.w_px = 1080;
    r.h_px = 2400;
    r.cap_w = 1080;
    r.cap_h = 2400;
    r.degraded = {"legacy_app"};
    r.ready_seq = 4;
    r.at_ms = 120;
    r.legacy = true;
    return r;
}

TEST(SweepRecords, ALegacyReadinessReportLeavesItsMissingMembersNull) {
    DirectionAttempt a;
    a.ready = legacy_ready();
    a.geometry = std::unexpected(std::string("topology_ambiguous"));
    EXPECT_EQ(json::to_string(attempt_record("ready", a)),
              head("ready") +
                  R"("direction":"portrait","attempt":0,"ready":{"raw":"portrait 1080 2400 0 1080 2400 0","wPx":1080,)"
                  R"("hPx":2400,"rotation":0,"capW":1080,"capH":2400,"displayId":0,"requestedDisplayId":0,)"
                  R"("windowBounds":null,"realMetrics":null,"selectedSource":null,"resourceOrientation":null,)"
                  R"("degraded":["legacy_app"],"readySeq":4,"atMs":120,"legacy":true},"tail":null,"dstate":null,)"
                  R"("geometry":null,"modelError":"topology_ambiguous"})");
}

TEST(SweepRecords, AGeomRecordCarriesTheTailAsItsReadinessReport) {
    DirectionAttempt a;
    a.direction = SweepDirection::Landscape;
    a.ready = testing::ready_for(SweepDirection::Landscape);
    a.tail = a.ready;
    a.tail->raw = "tail";
    a.tail->window_bounds = std::array{0.0, 0.5, 2400.0, 1080.0};
    a.geometry = TargetGeometry{"internal", {1080, 2400}, {1080, 2400}, {1080, 2400}, 90, 0};
    const json::Value geom = attempt_record("geom", a);
    EXPECT_EQ(geom["ready"]["raw"], "tail");
    EXPECT_TRUE(geom["tail"].is_null());
    EXPECT_EQ(
        json::to_string(geom["geometry"]),
        R"({"kind":"internal","p":[1080.0,2400.0],"d":[1080.0,2400.0],"l":[1080.0,2400.0],"rot":90,"panelTurn":0})");
    EXPECT_EQ(json::to_string(geom["ready"]["windowBounds"]), "[0.0,0.5,2400.0,1080.0]");
    const json::Value ready = attempt_record("ready", a);
    EXPECT_EQ(ready["ready"]["raw"], "");
    EXPECT_EQ(ready["tail"]["raw"], "tail");
}

TEST(SweepRecords, PointsWriteTheirEmitLandingAndGrade) {
    SweepPoint miss;
    miss.index = 3;
    miss.emit.x_pct = 2;
    miss.emit.y_pct = 50;
    miss.emit.x_logical = 655;
    miss.emit.y_logical = 16384;
    miss.emit.report_down = touch_report(true, 655, 16384);
    miss.emit.point_index = 3;
    miss.check = TapCheck{TapExpectation{TapOutcome::ExpectMiss}, std::nullopt, std::nullopt, true};
    EXPECT_EQ(json::to_string(point_record(miss)),
              head("point") +
                  R"("dir":"portrait","attempt":0,"index":3,"emit":{"xPct":2.0,"yPct":50.0,"xLogical":655,)"
                  R"("yLogical":16384,"reportDown":[1,0,143,2,0,0,0,64,0,0,1],"epoch":0,"captureDisplayId":0,)"
                  R"("readySeq":0,"pointIndex":3,"atMs":0},"land":null,"derive":{"expectation":)"
                  R"({"expect":"expectMiss"},"errXPx":null,"errYPx":null,"ok":true}})");

    SweepPoint hit = miss;
    hit.state = LandingState::Late;
    hit.landing = TapLanding{};
    hit.landing->raw_x = std::nan("");
    hit.landing->raw_y = HUGE_VAL;
    hit.landing->late = true;
    hit.check = TapCheck{TapExpectation{TapOutcome::ExpectHit, 540, 1200, 0, 0, 1080, 2400}, 1.5, 0.0, true};
    const json::Value record = point_record(hit);
    EXPECT_EQ(json::to_string(record["land"]),
              R"({"rawX":null,"rawY":null,"x":0.0,"y":0.0,"actionMasked":0,"deviceId":0,"source":0,"toolType":0,)"
              R"("pointerCount":0,"eventTimeMs":0,"downTimeMs":0,"late":true,"atMs":0})");
    EXPECT_EQ(json::to_string(record["derive"]),
              R"({"expectation":{"expect":"expectHit","x":540.0,"y":1200.0,"box_rect":{"x":0.0,"y":0.0,"w":1080.0,)"
              R"("h":2400.0}},"errXPx":1.5,"errYPx":0.0,"ok":true})");
    const TapExpectation mismatch{TapOutcome::CaptureMismatch, 1081.5, 2400};
    EXPECT_EQ(json::to_string(to_json(mismatch)), R"({"expect":"captureMismatch","box_w":1081.5,"box_h":2400.0})");
    const TapExpectation unobserved{TapOutcome::Unobserved, 540, 1800};
    EXPECT_EQ(json::to_string(to_json(unobserved)), R"({"expect":"unobserved","x":540.0,"y":1800.0})");
}

TEST(SweepRecords, TheArtifactHoldsOneRecordPerLineInTheSweepsOrder) {
    const vokta::testing::ScratchFolder scratch;
    const auto path = scratch.path() / "a.jsonl";
    auto artifact = SweepArtifact::create(path);
    ASSERT_TRUE(artifact) << artifact.error();
    testing::SweepBuilder b;
    b.session.session_id = "0123456789abcdef";
    b.attempt(SweepDirection::Portrait);
    b.tap(testing::lands_exactly(), {{50, 50}});
    const SweepVerdict verdict = build_sweep_verdict(b.session, b.points);
    ASSERT_TRUE(artifact->write_session(b.session));
    ASSERT_TRUE(artifact->write_attempt("ready", b.session.attempts[0]));
    ASSERT_TRUE(artifact->write_point(b.points[0]));
    ASSERT_TRUE(artifact->write_relaunch({"no_landings", 0, 2, SweepDirection::Portrait, 9, 5000}));
    ASSERT_TRUE(artifact->write_session_end(b.session, json::Value(nullptr), "2026-01-01T00:00:00.000000000Z"));
    ASSERT_TRUE(artifact->write_verdict(verdict, "2026-01-01T00:00:00.000000000Z"));
    EXPECT_TRUE(artifact->flush());

    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 6U);
    const std::vector<std::string> kinds = {"session", "ready", "point", "relaunch", "sessionEnd", "verdict"};
    for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_TRUE(lines[i].starts_with(head(kinds[i]))) << lines[i];
    EXPECT_EQ(lines[0], head("session") + R"("sessionId":"0123456789abcdef","startedAt":"","appVersionPc":"",)" +
                            R"("dev":null,"dstate":)" + json::to_string(b.session.dstate) +
                            R"(,"protocol":"self_test_v2","degraded":[],"pristine":{"emitPath":)"
                            R"("raw_test_tap_impl->hid_session::enqueue_report","runtimeEngine":"bypassed",)"
                            R"("calibration":"absent_by_construction","hidDevices":"touch","pen":"disabled"},)"
                            R"("flags":[],"terminalError":null,"cancelled":false,"routeUnavailable":false})");
    EXPECT_EQ(lines[3], head("relaunch") + R"("reason":"no_landings","fromDisplayId":0,"toDisplayId":2,)"
                                           R"("dir":"portrait","planPoints":9,"atMs":5000})");
    EXPECT_EQ(lines[5], head("verdict") + R"("perDirection":{"portrait":{"verdict":"identity","flags":[],"total":1,)"
                                          R"("observed":1,"landed":1,"matched":1}},"session":"incomplete","flags":[],)"
                                          R"("summary":"检测未完成：已保留并可上报当前采集的数据",)"
                                          R"x("technicalDetails":"portrait: identity (matched=1/1 landed=1)",)x"
                                          R"("finishedAt":"2026-01-01T00:00:00.000000000Z"})");
}

TEST(SweepRecords, AnArtifactThatCannotBeCreatedSaysWhy) {
    const vokta::testing::ScratchFolder scratch;
    const auto made = SweepArtifact::create(scratch.path() / "absent" / "a.jsonl");
    ASSERT_FALSE(made);
    EXPECT_TRUE(made.error().starts_with("artifact_create_failed: ")) << made.error();
}

TEST(SweepReport, TheFileNameCarriesTheUtcTimeAndTheSessionsStart) {
    using namespace std::chrono;
    const auto at = sys_days(year{2026} / 3 / 4) + 5h + 6min + 7s + 900ms;
    EXPECT_EQ(artifact_file_name(at, "0123456789abcdef"), "mapping-self-test-20260304-050607-01234567.jsonl");
}

TEST(SweepReport, TheTextListsTheVerdictTheDocumentsAndEveryPoint) {
    testing::SweepBuilder b;
    b.session.session_id = "sid";
    b.session.dstate = json::parse(R"({"a":1})").value();
    b.attempt(SweepDirection::Portrait).dstate = nullptr;
    b.tap(testing::lands_exactly(), {{50, 50}, {52.1, 1}});
    b.points[1].state = LandingState::None;
    b.points[1].landing.reset();
    b.points[1].check.reset();
    const SweepVerdict verdict = build_sweep_verdict(b.session, b.points);
    const std::string text = sweep_report_text(b.session, verdict, b.points, json::Value(nullptr));
    const std::string expected = std::string(kSummaryIncomplete) + "\n" +
                                 "schemaVersion=1 geometryModelVersion=closed-form-v3 verdictAlgoVersion=2\n"
                                 "sessionId=sid protocol=self_test_v2 pristine=" +
                                 json::to_string(pristine_path_json()) + "\n" + verdict.technical_details +
                                 "\n\n"
                                 "device=null\nstartDstate={\"a\":1}\nendDstate=null\n"
                                 "geometry dir=portrait attempt=0 ready=" +
                                 json::to_string(to_json(b.session.attempts[0].ready)) +
                                 " tail=null dstate=null\n\npoints:\n"
                                 "portrait #0 emit=(50,50) logical=(0,0) actual=" +
                                 json::to_string(to_json(*b.points[0].landing)) +
                                 " derive=" + json::to_string(to_json(*b.points[0].check)) +
                                 "\n"
                                 "portrait #1 emit=(52.1,1) logical=(0,0) actual=null derive=null\n";
    EXPECT_EQ(text, expected);
}

TEST(SweepReport, TheFallbackReportNamesTheErrorAndNoFiles) {
    EXPECT_EQ(
        json::to_string(to_json(fallback_sweep_report("sw", "artifact_dir_failed: denied"))),
        R"({"sweepId":"sw","verdict":{"perDirection":{},"session":"incomplete","flags":["artifact_dir_failed: denied"],)"
        R"("summary":"检测未完成：已安全关闭检测会话","technicalDetails":"artifact_dir_failed: denied"},)"
        R"("reportText":"artifact_dir_failed: denied","artifactPath":"","logPath":"","priority":[]})");
}

}  // namespace
}  // namespace vokta::cursor_link
