#include "desktop/bridge/serial_diag/arrival_slots.hpp"

#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/eventually.hpp"

namespace vokta::serial_diag {
namespace {

using namespace std::chrono_literals;

std::string report(std::string_view kind, std::uint64_t packets, std::string_view ids = "") {
    return std::string(R"({"kind":")") + std::string(kind) + R"(","packets":)" + std::to_string(packets) +
           std::string(ids) + "}";
}

std::string run_report(std::string_view request_id, std::string_view run_id, std::uint64_t packets = 1) {
    return report("run", packets,
                  std::string(R"(,"requestId":")") + std::string(request_id) + R"(","runId":")" + std::string(run_id) +
                      R"(")");
}

std::optional<std::uint64_t> packets_of(const std::optional<PhoneCursorArrival>& taken) {
    return taken ? std::optional(taken->packets) : std::nullopt;
}

TEST(ArrivalSlots, RunReportsAndLatestReportsKeepApart) {
    ArrivalSlots slots;
    EXPECT_TRUE(slots.accept(report("window", 1)));
    EXPECT_TRUE(slots.accept(report("window", 2)));
    EXPECT_TRUE(slots.accept(run_report("r1", "r1", 3)));
    // Refused reports leave both slots as they were.
    EXPECT_FALSE(slots.accept(R"({"kind":"window","packets":-1})"));
    EXPECT_FALSE(slots.accept(R"({"kind":"run","packets":1.5})"));

    EXPECT_EQ(packets_of(slots.take_latest()), 2U);
    EXPECT_EQ(slots.take_latest(), std::nullopt);
    EXPECT_EQ(packets_of(slots.await_run_report("r1", 0s)), 3U);
    EXPECT_EQ(slots.await_run_report("r1", 0s), std::nullopt);

    // Only exactly "run" marks a run report.
    EXPECT_TRUE(slots.accept(report("Run", 4, R"(,"requestId":"r1","runId":"r1")")));
    EXPECT_EQ(slots.await_run_report("r1", 0s), std::nullopt);
    EXPECT_EQ(packets_of(slots.take_latest()), 4U);
}

TEST(ArrivalSlots, ClearingEmptiesBoth) {
    ArrivalSlots slots;
    ASSERT_TRUE(slots.accept(report("window", 1)));
    ASSERT_TRUE(slots.accept(run_report("r1", "r1")));
    slots.clear();
    EXPECT_EQ(slots.take_latest(), std::nullopt);
    EXPECT_EQ(slots.await_run_report("r1", 0s), std::nullopt);
}

TEST(AwaitRunReport, OnlyAReportAnsweringTheIdBothWaysSatisfiesTheWait) {
    struct Case {
        std::string name;
        std::string stored;
        bool answers;
    };
    const std::vector<Case> cases{
        {"both ids match", run_report("r7", "r7"), true},
        {"the run id differs", run_report("r7", "r8"), false},
        {"the request id differs", run_report("r6", "r7"), false},
        {"null ids", report("run", 1, R"(,"requestId":null,"runId":null)"), false},
        {"no ids", report("run", 1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ArrivalSlots slots;
        ASSERT_TRUE(slots.accept(c.stored));
        EXPECT_EQ(slots.await_run_report("r7", 0s).has_value(), c.answers);
    }
}

TEST(AwaitRunReport, AWaiterIsWokenByItsReport) {
    ArrivalSlots slots;
    auto waited = std::async(std::launch::async, [&] { return slots.await_run_report("r1", 1h); });
    ASSERT_TRUE(testing::eventually([&] { return slots.waiting() == 1; }));
    // A report for another run wakes it but does not end the wait.
    ASSERT_TRUE(slots.accept(run_report("r0", "r0", 1)));
    ASSERT_TRUE(slots.accept(report("window", 2, R"(,"requestId":"r1","runId":"r1")")));
    ASSERT_TRUE(slots.accept(run_report("r1", "r1", 5)));
    EXPECT_EQ(packets_of(waited.get()), 5U);
    EXPECT_EQ(slots.waiting(), 0U);
    EXPECT_EQ(packets_of(slots.take_latest()), 2U);
}

TEST(AwaitRunReport, AnUnansweredWaitEndsAtItsTimeOutAndDiscardsTheReportThere) {
    ArrivalSlots slots;
    ASSERT_TRUE(slots.accept(run_report("r2", "r2")));
    EXPECT_EQ(slots.await_run_report("r1", 20ms), std::nullopt);
    // It would have answered a wait for its own run.
    EXPECT_EQ(slots.await_run_report("r2", 0s), std::nullopt);
}

}  // namespace
}  // namespace vokta::serial_diag
