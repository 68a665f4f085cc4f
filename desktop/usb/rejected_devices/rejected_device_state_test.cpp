// The rejected-device list against the cloud service double: loading the stored file, the
// refresh with its throttle and persistence, and the periodic and on-demand threads.
#include "desktop/usb/rejected_devices/rejected_device_state.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>

#include "common/log/testing.hpp"
#include "core/api/cloud_test_support.hpp"
#include "desktop/usb/rejected_devices/rejected_list.hpp"
#include "platform/atomic_file.hpp"
#include "testing/cloud_service/endpoint_routes.hpp"
#include "testing/fake_clock.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::rejected_devices {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using vokta::testing::cloud::kRejectedRevision;

constexpr std::string_view kPath = "/drivers/rejected-devices";
constexpr std::string_view kLoadFailed = "rejected device cache load failed: ";

// A list whose ids show the reading rules: padded and upper-case digits, a "0x" prefix.
constexpr std::string_view kScriptedList =
    R"({"revision":"00000000000000b2","updatedAt":"2026-12-02T00:00:00Z","entries":[)"
    R"({"vid":"18d1","pid":" 4EE1 ","reason":"no accessory mode","label":" Pixel "},)"
    R"({"vid":"0x18d1","pid":"4ee2","reason":"prefixed"}]})";

class RejectedDevices : public core::api::testing::CloudTest {
protected:
    StateParts parts() {
        StateParts out;
        out.file = folder.path() / "app" / std::string(kFileName);
        out.fetch = cloud_fetch(make_client());
        out.clock = &clock;
        out.wall = &wall;
        return out;
    }
    std::size_t fetches() const { return service.requests_to(kPath).size(); }
    std::string file_text() const {
        return platform::read_file(folder.path() / "app" / std::string(kFileName)).value_or("");
    }
    void script_list(std::string_view body) {
        service.script("GET", std::string(kPath), {.status = 200, .body = std::string(body)});
    }

    vokta::testing::ScratchFolder folder;
    vokta::testing::FakeMonotonicClock clock{std::chrono::steady_clock::time_point(100h)};
    vokta::testing::FakeWallClock wall{std::chrono::sys_days(std::chrono::December / 16 / 2026) + 10h};
    log::testing::CapturedLog log;
};

TEST_F(RejectedDevices, LoadTakesAStoredListAndMakesAnEmptyOneOfAnythingElse) {
    struct Case {
        std::optional<std::string_view> file;  // none: no file
        bool warned;
        std::string_view revision;
    };
    const Case cases[] = {
        {std::nullopt, false, ""},
        {"not json", true, ""},
        {R"({"revision":"00000000000000b2","entries":[]})", true, ""},
        {R"({"fetchedAt":"t","revision":"00000000000000b2","entries":[{"vid":"18d1","pid":" 4EE1 ","reason":"r"}]})",
         false, "00000000000000b2"},
    };
    for (const auto& c : cases) {
        log.clear();
        std::filesystem::remove_all(folder.path() / "app");
        if (c.file) vokta::testing::write_file(folder.path() / "app" / std::string(kFileName), *c.file);
        const auto state = RejectedDeviceState::load(parts());
        EXPECT_EQ(state->current()->revision(), c.revision);
        EXPECT_EQ(state->current()->lookup(0x18D1, 0x4EE1).has_value(), !c.revision.empty());
        const auto warning = log.find_containing(kLoadFailed);
        EXPECT_EQ(warning.has_value(), c.warned) << log::testing::describe(log.events());
        if (warning) {
            EXPECT_EQ(warning->target, kLogTarget);
        }
    }
    EXPECT_EQ(fetches(), 0u);
}

// A writer stopped before its rename leaves its temporary file; loading removes it once no
// writer can still be at work on it.
TEST_F(RejectedDevices, LoadRemovesTheStaleTemporaryOfAStoppedWriter) {
    const auto file = folder.path() / "app" / std::string(kFileName);
    const auto stale = vokta::testing::leave_writer_temporary(file, "0123456789abcdef", 60min);
    const auto fresh = vokta::testing::leave_writer_temporary(file, "fedcba9876543210", 0min);
    const auto state = RejectedDeviceState::load(parts());
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(fresh));
}

TEST_F(RejectedDevices, ACorruptFileGivesAFullRefreshThatReplacesIt) {
    vokta::testing::write_file(folder.path() / "app" / std::string(kFileName), R"({"fetchedAt":"t","revision":)");
    const auto state = RejectedDeviceState::load(parts());
    EXPECT_THAT(log.find_containing(kLoadFailed)->message, HasSubstr(" at line 1 column"));
    script_list(kScriptedList);
    state->refresh(false);

    ASSERT_EQ(fetches(), 1u);
    EXPECT_EQ(service.requests_to(kPath)[0].target, "/api/v1/drivers/rejected-devices");
    const auto index = state->current();
    EXPECT_EQ(index->revision(), "00000000000000b2");
    EXPECT_EQ(index->lookup(0x18D1, 0x4EE1), (devices::RejectedInfo{"no accessory mode", "Pixel"}));
    EXPECT_EQ(index->lookup(0x18D1, 0x4EE2), std::nullopt);
    // The file keeps the entries as the service sent them, the unusable one too.
    EXPECT_EQ(file_text(),
              R"({"fetchedAt":"2026-12-16T10:00:00.000Z","revision":"00000000000000b2",)"
              R"("updatedAt":"2026-12-02T00:00:00Z","entries":[{"vid":"18d1","pid":" 4EE1 ",)"
              R"("reason":"no accessory mode","label":" Pixel "},{"vid":"0x18d1","pid":"4ee2","reason":"prefixed"}]})");

    // The next start reads what this one wrote.
    const auto again = RejectedDeviceState::load(parts());
    EXPECT_EQ(again->current()->lookup(0x18D1, 0x4EE1), index->lookup(0x18D1, 0x4EE1));
    EXPECT_EQ(again->current()->revision(), "00000000000000b2");
}

TEST_F(RejectedDevices, RefreshesAreThrottledByTheirLastAttempt) {
    const auto state = RejectedDeviceState::load(parts());
    state->refresh(true);
    EXPECT_EQ(fetches(), 1u);
    const std::string first_file = file_text();
    EXPECT_EQ(state->current()->revision(), kRejectedRevision);

    clock.advance(59s);
    wall.advance(59s);
    state->refresh(true);  // within a minute of the last attempt
    EXPECT_EQ(fetches(), 1u);

    clock.advance(1s);
    wall.advance(1s);
    state->refresh(true);  // a minute on: asks with the revision, told it is unchanged
    ASSERT_EQ(fetches(), 2u);
    EXPECT_EQ(service.requests_to(kPath)[1].target,
              "/api/v1/drivers/rejected-devices?since=" + std::string(kRejectedRevision));
    EXPECT_EQ(file_text(), first_file);
    EXPECT_TRUE(state->current()->lookup(0x046D, 0xC52B).has_value());

    clock.advance(kRefreshPeriod - 1s);
    state->refresh(false);  // the periodic refresh waits 12 hours after any attempt
    EXPECT_EQ(fetches(), 2u);
    clock.advance(1s);
    state->refresh(false);
    EXPECT_EQ(fetches(), 3u);

    clock.advance(-10s);  // a clock that went back holds every refresh back
    state->refresh(true);
    EXPECT_EQ(fetches(), 3u);
}

TEST_F(RejectedDevices, FailuresKeepTheListAndAFailedWriteStillUsesTheNewOne) {
    const auto state = RejectedDeviceState::load(parts());
    state->refresh(true);
    const auto before = state->current();
    const std::string stored = file_text();

    service.script("GET", std::string(kPath), {.status = 503, .body = "busy"});
    clock.advance(kForcedRefreshGap);
    state->refresh(true);
    EXPECT_EQ(state->current(), before);
    EXPECT_EQ(file_text(), stored);
    const auto failed = log.find_containing("rejected device list refresh failed: ");
    ASSERT_TRUE(failed) << log::testing::describe(log.events());
    EXPECT_EQ(failed->target, kLogTarget);
    EXPECT_EQ(failed->level, log::Level::Warn);

    // Without an answer the request's own warning says the service is out of reach.
    log.clear();
    service.script("GET", std::string(kPath), {.stall = vokta::testing::CloudAnswer::Stall::close});
    clock.advance(kForcedRefreshGap);
    state->refresh(true);
    EXPECT_EQ(state->current(), before);
    const auto unanswered = log.find_containing("rejected device list refresh failed: ");
    ASSERT_TRUE(unanswered) << log::testing::describe(log.events());
    EXPECT_EQ(unanswered->level, log::Level::Debug);

    // The file's folder is taken by a file: nothing can be written there.
    auto blocked = parts();
    vokta::testing::write_file(folder.path() / "blocked", "");
    blocked.file = folder.path() / "blocked" / std::string(kFileName);
    const auto unwritable = RejectedDeviceState::load(std::move(blocked));
    script_list(kScriptedList);
    unwritable->refresh(true);
    EXPECT_TRUE(log.find_containing("rejected device cache persist failed: "));
    EXPECT_EQ(unwritable->current()->revision(), "00000000000000b2");
}

TEST_F(RejectedDevices, ThePeriodicThreadWaitsFiveSecondsThenTwelveHours) {
    std::vector<std::chrono::seconds> pauses;
    std::vector<std::size_t> fetched_before;
    auto with_pause = parts();
    with_pause.pause = [&](std::chrono::seconds span) {
        pauses.push_back(span);
        fetched_before.push_back(fetches());
        clock.advance(span);
        return pauses.size() < 3;
    };
    const auto state = RejectedDeviceState::load(std::move(with_pause));
    state->start_refresh_loop();
    state->shut_down();  // joins the thread, which ends at its third pause
    EXPECT_THAT(pauses, ElementsAre(kFirstRefreshDelay, kRefreshPeriod, kRefreshPeriod));
    EXPECT_THAT(fetched_before, ElementsAre(0u, 1u, 2u));
    EXPECT_EQ(service.requests_to(kPath)[0].target, "/api/v1/drivers/rejected-devices");
}

TEST_F(RejectedDevices, RefreshThreadsTogetherFetchOnceAndShutDownJoinsThem) {
    const auto state = RejectedDeviceState::load(parts());
    state->start_refresh_loop();  // pausing on its real wait until shut down
    for (int i = 0; i < 4; ++i) state->start_refresh_now();
    state->shut_down();
    EXPECT_EQ(fetches(), 1u);
    EXPECT_TRUE(state->current()->lookup(0x1A86, 0x7523).has_value());
    state->start_refresh_now();  // after shut-down: nothing starts
    state->shut_down();
    EXPECT_EQ(fetches(), 1u);
}

TEST(RejectedDevicesFile, InTheAppDataFolderOrTheUsersWorkFolder) {
    EXPECT_EQ(file_path(std::filesystem::path("/data/com.merzo.vokta"), "/cache/com.merzo.vokta"),
              std::filesystem::path("/data/com.merzo.vokta/rejected-devices.json"));
    EXPECT_EQ(file_path(std::nullopt, "/cache/com.merzo.vokta"),
              std::filesystem::path("/cache/com.merzo.vokta/rejected-devices.json"));
}

}  // namespace
}  // namespace vokta::rejected_devices
