// The sweep on a fake clock against the phone app double's simulated touch screen: the start
// checks and cancel, each way a sweep ends, the relaunch rule, late hits and the report, artifact
// and panel turn it leaves.
#include "desktop/cursor_link/sweep_run.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "desktop/base/commands/testing/fake_app.hpp"
#include "desktop/cursor_link/panel_turn_store.hpp"
#include "desktop/cursor_link/sweep_commands.hpp"
#include "desktop/cursor_link/sweep_phone_test_support.hpp"
#include "testing/eventually.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::cursor_link {
namespace {

using namespace std::chrono_literals;
using testing::PhoneScript;
using testing::ScriptedPhone;

struct Hid {
    std::mutex mutex;
    std::string owner = std::string(kSelfTestOwner);  // empty: no HID session
};

RawTestServices hid_services(const std::shared_ptr<Hid>& hid) {
    RawTestServices services;
    services.hid_active = [hid] {
        const std::scoped_lock lock(hid->mutex);
        return !hid->owner.empty();
    };
    services.hid_owned_by = [hid](std::string_view owner) {
        const std::scoped_lock lock(hid->mutex);
        return !hid->owner.empty() && hid->owner == owner;
    };
    return services;
}

class SweepRun : public ::testing::Test {
protected:
    // Starts a sweep and waits for its done event; the report.
    json::Value sweep(ScriptedPhone& phone) {
        const std::size_t before = phone.done_payloads().size();
        auto started = start_sweep(rig.link, phone.ports());
        EXPECT_TRUE(started) << started.error();
        if (!started) return {};
        EXPECT_TRUE(vokta::testing::eventually([&] { return phone.done_payloads().size() > before; }));
        rig.state->threads.join_all();
        EXPECT_EQ(phone.done_payloads().size(), before + 1);
        const json::Value report = json::parse(phone.done_payloads().back()).value();
        EXPECT_EQ(report["sweepId"], *started);
        return report;
    }

    static std::vector<json::Value> artifact(const json::Value& report) {
        std::vector<json::Value> out;
        std::ifstream file(report["artifactPath"].get<std::string>());
        for (std::string line; std::getline(file, line);) out.push_back(json::parse(line).value());
        return out;
    }

    static std::vector<json::Value> records(const std::vector<json::Value>& lines, std::string_view kind) {
        std::vector<json::Value> out;
        for (const auto& line : lines) {
            if (line["t"] == kind) out.push_back(line);
        }
        return out;
    }

    static std::string verdict_words(const json::Value& report) {
        std::string out;
        for (const auto& [name, v] : report["verdict"]["perDirection"].items()) {
            out += name + "=" + v["verdict"].get<std::string>() + " ";
        }
        return out + report["verdict"]["session"].get<std::string>();
    }

    std::shared_ptr<Hid> hid = std::make_shared<Hid>();
    testing::LinkRig rig{false, nullptr, hid_services(hid)};
};

TEST_F(SweepRun, AnIdentityPhoneGivesThreeIdentitiesAndOneDoneEvent) {
    ScriptedPhone phone(rig, {});
    phone.begin();
    const json::Value report = sweep(phone);
    EXPECT_EQ(verdict_words(report), "landscape=identity portrait=identity reverseLandscape=identity identity");
    EXPECT_EQ(report["verdict"]["summary"], kSummaryIdentity);
    const std::string name = "mapping-self-test-20260304-050607-01234567.jsonl";
    EXPECT_EQ(report["artifactPath"], (*rig.files.files.app_data_dir / "ruzadi-raw-test-logs" / name).string());
    EXPECT_EQ(report["logPath"], "");
    EXPECT_EQ(json::to_string(report["priority"]), "[\"" + name + "\"]");
    EXPECT_EQ(phone.ended(), 1);
    EXPECT_FALSE(rig.state->sweep_inbox.lock()->has_value());

    const auto lines = artifact(report);
    std::vector<std::string> kinds;
    for (const auto& line : lines) {
        if (kinds.empty() || kinds.back() != line["t"].get<std::string>())
            kinds.push_back(line["t"].get<std::string>());
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"session", "ready", "geom", "point", "ready", "geom", "point", "ready",
                                               "geom", "point", "sessionEnd", "verdict"}));
    EXPECT_EQ(records(lines, "point").size(), 87U);
    std::string last_progress;
    for (const auto& e : phone.events()) {
        if (e.event == kSweepProgressEvent) last_progress = e.payload;
    }
    EXPECT_EQ(last_progress,
              R"({"sweepId":)" + json::to_string(report["sweepId"]) +
                  R"(,"phase":"geometryProbe","direction":"reverseLandscape","directionIndex":3,"directionTotal":3,)"
                  R"("pointIndex":29,"pointTotal":29,"overallCompleted":87,"overallTotal":87})");
    EXPECT_EQ(phone.requests()[1], "SET_ROTATION portrait");
    EXPECT_FALSE(panel_turn::get(rig.files.files, "Pixel 8", 1080, 2400)) << "an identity measures no turn";
}

TEST_F(SweepRun, WithARawTestLogTheArtifactLiesBesideItAndBothAreUploadedFirst) {
    const auto log = *rig.files.files.app_data_dir / "elsewhere" / "raw-test-0123.log";
    ScriptedPhone phone(rig, {});
    phone.begin(log);
    const json::Value report = sweep(phone);
    const std::string name = "mapping-self-test-20260304-050607-01234567.jsonl";
    EXPECT_EQ(report["artifactPath"], (log.parent_path() / name).string());
    EXPECT_EQ(report["logPath"], log.string());
    EXPECT_EQ(json::to_string(report["priority"]), "[\"" + name + "\",\"raw-test-0123.log\"]");
}

TEST_F(SweepRun, ATabletPanelTurnedAQuarterIsMeasuredRememberedAndThenApplied) {
    PhoneScript tablet;
    tablet.screen.device_model = "TAB-9";
    tablet.screen.geometry.panel = {1600, 2560};
    tablet.screen.geometry.display = {2560, 1600};
    tablet.screen.geometry.panel_turn = 90;
    ScriptedPhone first(rig, tablet);
    first.begin();
    const json::Value report = sweep(first);
    EXPECT_EQ(verdict_words(report), "landscape=rot180 portrait=rot180 reverseLandscape=rot180 problem");
    const auto remembered = panel_turn::get(rig.files.files, "TAB-9", 2560, 1600);
    ASSERT_TRUE(remembered);
    EXPECT_EQ(remembered->turn, 90);
    EXPECT_EQ(remembered->session_id, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(records(artifact(report), "ready").front()["geometry"]["panelTurn"], 270);

    ScriptedPhone second(rig, tablet);
    second.begin();
    const json::Value again = sweep(second);
    EXPECT_EQ(verdict_words(again), "landscape=identity portrait=identity reverseLandscape=identity identity");
    EXPECT_EQ(records(artifact(again), "ready").front()["geometry"]["panelTurn"], 90);
}

TEST_F(SweepRun, NoPortraitLandingRelaunchesOnTheTargetDisplay) {
    PhoneScript script;
    script.screen.target_display_id = 2;
    script.screen.dark_displays = {0};
    ScriptedPhone phone(rig, script);
    phone.begin();
    const json::Value report = sweep(phone);
    const auto requests = phone.requests();
    EXPECT_NE(std::ranges::find(requests, "RELAUNCH displayId=2"), requests.end());
    const auto lines = artifact(report);
    const auto relaunch = records(lines, "relaunch");
    ASSERT_EQ(relaunch.size(), 1U);
    EXPECT_EQ(relaunch[0]["fromDisplayId"], 0);
    EXPECT_EQ(relaunch[0]["toDisplayId"], 2);
    EXPECT_EQ(relaunch[0]["planPoints"], 9);
    std::size_t second_portrait = 0;
    for (const auto& point : records(lines, "point")) second_portrait += point["attempt"] == 1 ? 1 : 0;
    EXPECT_EQ(second_portrait, 9U);
    EXPECT_EQ(records(lines, "ready")[1]["ready"]["requestedDisplayId"], 2);
    bool relaunched = false;
    for (const auto& p : phone.progress()) {
        if (p["overallTotal"] == 96) relaunched = true;
        if (relaunched) {
            EXPECT_EQ(p["overallTotal"], 96) << json::to_string(p);
        }
    }
    EXPECT_TRUE(relaunched);
    EXPECT_EQ(phone.progress().back()["overallCompleted"], 96);
    EXPECT_EQ(verdict_words(report), "landscape=identity portrait=identity reverseLandscape=identity identity");
}

TEST_F(SweepRun, SweepsEndTheWayTheirPhoneLetsThem) {
    struct Case {
        std::string name;
        PhoneScript script;
        std::string words;
        std::string terminal_error;  // empty: none
        std::size_t ready_records;
    };
    PhoneScript legacy;
    legacy.screen.ready = testing::screen::ReadyForm::Legacy;
    legacy.screen.answer_geom_probe = false;
    legacy.screen.dark_displays = {0};
    PhoneScript silent;
    silent.screen.ready = testing::screen::ReadyForm::None;
    PhoneScript failing;
    failing.screen.error = testing::screen::ScreenErrorPlan{5, "timeout"};
    const std::vector<Case> cases = {
        {"a legacy app without landings", legacy, "portrait=no_landings route_unavailable", "", 1},
        {"no readiness report", silent, "capture_error", "ready_timeout", 0},
        {"a capture error between taps", failing, "capture_error", "timeout raw=timeout", 1},
    };
    for (const auto& c : cases) {
        ScriptedPhone phone(rig, c.script);
        phone.begin();
        const json::Value report = sweep(phone);
        EXPECT_EQ(verdict_words(report), c.words) << c.name;
        const auto lines = artifact(report);
        const auto end = records(lines, "sessionEnd");
        ASSERT_EQ(end.size(), 1U) << c.name;
        EXPECT_EQ(end[0]["terminalError"], c.terminal_error.empty() ? json::Value() : json::Value(c.terminal_error))
            << c.name;
        EXPECT_EQ(records(lines, "ready").size(), c.ready_records) << c.name;
        EXPECT_EQ(
            std::ranges::count_if(phone.requests(), [](const std::string& r) { return r.starts_with("RELAUNCH"); }), 0)
            << c.name;
        EXPECT_EQ(phone.ended(), 1) << c.name;
    }
}

TEST_F(SweepRun, AHitAfterItsWindowIsStoredAsLateForItsPoint) {
    PhoneScript script;
    script.late_point = std::pair{SweepDirection::Portrait, std::uint64_t{3}};
    ScriptedPhone phone(rig, script);
    phone.begin();
    const json::Value report = sweep(phone);
    const auto points = records(artifact(report), "point");
    EXPECT_EQ(points[3]["land"]["late"], true);
    EXPECT_FALSE(points[4]["land"]["late"].get<bool>());
    EXPECT_FALSE(points[4]["land"].is_null());
    const auto logs = phone.logs();
    EXPECT_NE(std::ranges::find(logs, "[PC] raw self-test late hit -> point #3 lagMs=400 budgetMs=350"), logs.end());
    EXPECT_NE(std::ranges::find_if(logs,
                                   [](const std::string& l) {
                                       return l.starts_with("[PC] raw self-test point #3 dir=portrait hit=false ") &&
                                              l.ends_with("landAtMs=None rttMs=None phoneDriftMs=None budgetMs=350");
                                   }),
              logs.end());
    EXPECT_NE(
        std::ranges::find_if(logs,
                             [](const std::string& l) {
                                 return l.starts_with(
                                     "[PC] raw self-test point #0 dir=portrait hit=true emitAtMs=0 landAtMs=Some(35) "
                                     "rttMs=Some(35) phoneDriftMs=Some(0)");
                             }),
        logs.end());
    EXPECT_EQ(report["verdict"]["perDirection"]["portrait"]["landed"], 29);
}

// No pause follows a missed point and the tap itself takes 35 ms, so a report 460 ms late comes
// 50 ms into the next point's window; its touch-down, on the phone's clock, is from before that
// tap was sent, so it is the missed point's, and the next point waits for its own.
TEST_F(SweepRun, AHitLateIntoTheNextWindowIsStillItsOwnPoints) {
    PhoneScript script;
    script.screen.touch_delays = {{3, 460ms}, {4, 100ms}};
    ScriptedPhone phone(rig, script);
    phone.begin();
    const json::Value report = sweep(phone);
    const auto points = records(artifact(report), "point");
    ASSERT_GE(points.size(), 5u);
    ASSERT_FALSE(points[3]["land"].is_null());
    ASSERT_FALSE(points[4]["land"].is_null());
    EXPECT_TRUE(points[3]["land"]["late"].get<bool>());
    EXPECT_FALSE(points[4]["land"]["late"].get<bool>());
    const auto emitted = [&](std::size_t i) { return points[i]["emit"]["atMs"].get<std::uint64_t>(); };
    EXPECT_EQ(points[3]["land"]["atMs"].get<std::uint64_t>(), emitted(3) + 460);
    EXPECT_EQ(points[4]["land"]["atMs"].get<std::uint64_t>(), emitted(4) + 100);
    EXPECT_EQ(points[4]["land"]["downTimeMs"].get<std::uint64_t>() -
                  points[3]["land"]["downTimeMs"].get<std::uint64_t>(),
              emitted(4) - emitted(3));
    const auto logs = phone.logs();
    EXPECT_NE(std::ranges::find(logs, "[PC] raw self-test late hit -> point #3 lagMs=460 budgetMs=350"), logs.end());
    EXPECT_EQ(std::ranges::find(logs, "[PC] raw self-test orphan DOWN ignored"), logs.end());
    EXPECT_EQ(report["verdict"]["perDirection"]["portrait"]["landed"], 29);
}

TEST_F(SweepRun, ACancelInTheSecondDirectionStopsBeforeItsNextPointAndSkipsTheThird) {
    PhoneScript script;
    script.on_tap = [&](SweepDirection direction, std::uint64_t index) {
        if (direction != SweepDirection::Landscape || index != 2) return;
        const std::string id = rig.state->sweep_inbox.lock()->value().sweep_id;
        EXPECT_EQ(cancel_sweep(*rig.state, "another"), std::unexpected(std::string("sweep_id_mismatch")));
        EXPECT_TRUE(cancel_sweep(*rig.state, id));
    };
    ScriptedPhone phone(rig, script);
    phone.begin();
    const json::Value report = sweep(phone);
    EXPECT_EQ(verdict_words(report), "landscape=identity portrait=identity incomplete");
    const auto lines = artifact(report);
    EXPECT_EQ(records(lines, "point").size(), 29U + 3U);
    EXPECT_EQ(records(lines, "geom").size(), 1U);
    EXPECT_EQ(records(lines, "sessionEnd")[0]["cancelled"], true);
    EXPECT_EQ(std::ranges::count(phone.requests(), std::string("GEOM_PROBE phase=tail")), 1);
    for (const auto& p : phone.progress()) {
        EXPECT_FALSE(p["direction"] == "landscape" && p["phase"] == "geometryProbe");
        EXPECT_NE(p["direction"], "reverseLandscape");
    }
}

TEST_F(SweepRun, TheBudgetEndingAfterPointTenStillProbesAndWritesElevenPoints) {
    const Instant started = rig.clock.now();
    PhoneScript script;
    script.on_tap = [&](SweepDirection direction, std::uint64_t index) {
        if (direction == SweepDirection::Portrait && index == 10) rig.clock.set(started + kSweepBudget);
    };
    ScriptedPhone phone(rig, script);
    phone.begin();
    const json::Value report = sweep(phone);
    const auto lines = artifact(report);
    EXPECT_EQ(records(lines, "point").size(), 11U);
    EXPECT_EQ(records(lines, "ready").size(), 1U);
    EXPECT_EQ(records(lines, "sessionEnd")[0]["cancelled"], true);
    EXPECT_EQ(report["verdict"]["session"], "incomplete");
    EXPECT_EQ(std::ranges::count(phone.requests(), std::string("GEOM_PROBE phase=tail")), 1);
    const auto last = phone.progress().back();
    EXPECT_EQ(last["phase"], "geometryProbe");
    EXPECT_EQ(last["pointIndex"], 29);
    EXPECT_EQ(last["overallCompleted"], 11);
}

TEST_F(SweepRun, APhoneThatDoesNotAnswerTheProbeMarksItsAttemptsDegraded) {
    PhoneScript script;
    script.screen.answer_geom_probe = false;
    ScriptedPhone phone(rig, script);
    phone.begin();
    const json::Value report = sweep(phone);
    const auto lines = artifact(report);
    EXPECT_TRUE(records(lines, "geom").empty());
    EXPECT_EQ(json::to_string(records(lines, "sessionEnd")[0]["degraded"]), R"(["geom_probe_unavailable"])");
    EXPECT_EQ(json::to_string(report["verdict"]["perDirection"]["portrait"]["flags"]), R"(["geom_probe_unavailable"])");
    EXPECT_EQ(report["verdict"]["session"], "identity");
}

TEST_F(SweepRun, AnArtifactFolderThatCannotBeMadeEndsWithTheFallbackReport) {
    vokta::testing::write_file(*rig.files.files.app_data_dir / "ruzadi-raw-test-logs", "a file in the way");
    ScriptedPhone phone(rig, {});
    phone.begin();
    const json::Value report = sweep(phone);
    const std::string flag = report["verdict"]["flags"][0].get<std::string>();
    EXPECT_TRUE(flag.starts_with("artifact_dir_failed: ")) << flag;
    EXPECT_EQ(report["verdict"]["summary"], kFallbackSummary);
    EXPECT_EQ(report["verdict"]["session"], "incomplete");
    EXPECT_EQ(report["reportText"], flag);
    EXPECT_EQ(report["artifactPath"], "");
    EXPECT_EQ(json::to_string(report["priority"]), "[]");
    EXPECT_EQ(phone.ended(), 1);
    EXPECT_FALSE(rig.state->raw_test.lock()->has_value());
}

TEST_F(SweepRun, StartChecksRefuseInTheirOrder) {
    struct Case {
        std::string name;
        std::string owner;
        bool raw_test;
        bool self_test;
        bool running;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"another owner's HID session", "mapping", true, true, false, "mapping_run_active"},
        {"no HID session", "", true, true, false, "self_test_hid_not_owned"},
        {"no raw test", std::string(kSelfTestOwner), false, false, false, "raw_test_not_active"},
        {"a raw test without self-test", std::string(kSelfTestOwner), true, false, false, "raw_test_not_active"},
        {"a sweep running", std::string(kSelfTestOwner), true, true, true, "sweep_already_running"},
    };
    for (const auto& c : cases) {
        {
            const std::scoped_lock lock(hid->mutex);
            hid->owner = c.owner;
        }
        rig.state->raw_test.lock()->reset();
        ScriptedPhone phone(rig, {});
        if (c.raw_test) {
            phone.begin();
            rig.state->raw_test.lock()->value().self_test = c.self_test;
        }
        if (c.running) *rig.state->sweep_inbox.lock() = SweepHandle{std::make_shared<SweepInbox>(1), "x", nullptr};
        EXPECT_EQ(start_sweep(rig.link, phone.ports()), std::unexpected(c.error)) << c.name;
        rig.state->sweep_inbox.lock()->reset();
        EXPECT_EQ(rig.state->threads.count(), 0U) << c.name;
    }
    EXPECT_TRUE(cancel_sweep(*rig.state, "any")) << "no sweep: nothing to cancel";
}

TEST_F(SweepRun, TheCommandsCheckTheirArgumentsAndReachTheSweepAndTheStore) {
    rig.app.state().manage(rig.link);
    const auto call = [&](std::string name, std::string_view payload) {
        auto recorded = commands::testing::recorded_call(std::move(name), *json::parse(payload));
        EXPECT_TRUE(commands::dispatch(sweep_command_entries(), rig.app, std::move(recorded.call)));
        return recorded.answer->value_or({false, "no answer"});
    };
    using Answer = std::pair<bool, std::string>;
    const auto [plan_ok, plan_error] = call("cursor_link_raw_test_sweep", R"({"plan":5})");
    EXPECT_FALSE(plan_ok);
    EXPECT_NE(plan_error.find("struct SweepPlan"), std::string::npos) << plan_error;
    EXPECT_EQ(call("cursor_link_raw_test_sweep", R"({"plan":{}})"), (Answer{false, R"("raw_test_not_active")"}));
    EXPECT_EQ(call("cursor_link_raw_test_sweep", R"({"plan":[null]})"), (Answer{false, R"("raw_test_not_active")"}));
    EXPECT_EQ(call("cursor_link_raw_test_sweep_cancel", R"({"sweepId":"nobody"})"), (Answer{true, "null"}));

    const std::string model = R"({"deviceModel":"  ABC-1 ","nativeWidth":2400,"nativeHeight":1080})";
    EXPECT_EQ(call("panel_turn_get", model), (Answer{true, "null"}));
    panel_turn::record(rig.files.files,
                       json::parse(R"({"deviceModel":"ABC-1","nativeWidth":1080,"nativeHeight":2400})").value(), 90,
                       "s1");
    const auto [got_ok, got] = call("panel_turn_get", model);
    EXPECT_TRUE(got_ok);
    EXPECT_TRUE(got.starts_with(R"({"turn":90,"sessionId":"s1","measuredAt":")")) << got;
    EXPECT_EQ(call("panel_turn_forget", model), (Answer{true, "null"}));
    EXPECT_EQ(call("panel_turn_get", model), (Answer{true, "null"}));
    EXPECT_FALSE(call("panel_turn_get", R"({"deviceModel":"ABC-1","nativeWidth":1.5,"nativeHeight":1080})").first);
}

TEST(SweepStart, AFailedRandomSourceStartsNothing) {
    struct FailingRandom final : platform::RandomSource {
        platform::Result<void> fill(std::span<std::uint8_t>) override {
            return std::unexpected(platform::Error{5, "no entropy"});
        }
    } random;
    auto hid = std::make_shared<Hid>();
    testing::LinkRig rig(false, &random, hid_services(hid));
    RawTestSession session;
    session.self_test = true;
    *rig.state->raw_test.lock() = session;
    ScriptedPhone phone(rig, {});
    EXPECT_EQ(start_sweep(rig.link, phone.ports()), std::unexpected(std::string("random_source_failed: no entropy")));
    EXPECT_FALSE(rig.state->sweep_inbox.lock()->has_value());
}

TEST(SweepRelaunch, TheDisplayIsTheTargetAnExternalOneOrThePhonesOwn) {
    struct Case {
        std::string document;
        std::int32_t current;
        std::optional<std::int32_t> chosen;
    };
    const std::vector<Case> cases = {
        {R"({"targetDisplayId":2})", 0, 2},
        {R"({"targetDisplayId":2,"externalDisplays":[{"displayId":3}]})", 2, 3},
        {R"({"targetDisplayId":2.5,"externalDisplays":["x",{"displayId":-1},{"displayId":4}]})", 0, -1},
        {R"({"targetDisplayId":4294967296,"externalDisplays":[{"displayId":1.5}]})", 3, 0},
        {R"({"externalDisplays":[{"displayId":0}]})", 0, std::nullopt},
        {"null", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(relaunch_display(json::parse(c.document).value(), c.current), c.chosen) << c.document;
    }
}

}  // namespace
}  // namespace vokta::cursor_link
