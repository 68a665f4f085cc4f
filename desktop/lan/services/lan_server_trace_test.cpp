// The iOS check reports in the input-to-touch trace: a paired page's as they came, and what a
// page nobody paired may put there bounded in size and over time.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <numeric>
#include <string>

#include "common/log/testing.hpp"
#include "desktop/lan/services/lan_server.hpp"
#include "desktop/lan/services/lan_server_test_support.hpp"

namespace vokta::lan_upload {
namespace {

using namespace std::chrono_literals;

class LanServerTrace : public testing::LanServerTest {
protected:
    // A report of the page's shape, `bytes` long.
    static std::string report(std::size_t bytes) {
        std::string text = R"({"kind":"key","key":")";
        text += std::string(bytes - text.size() - 2, 'k');
        return text + "\"}";
    }
    std::size_t traced_bytes() {
        const auto all = traces();
        return std::accumulate(all.begin(), all.end(), std::size_t{0},
                               [](std::size_t sum, const std::string& line) { return sum + line.size(); });
    }
};

TEST_F(LanServerTrace, AnUnpairedReportLargerThanAnyThePageSendsIsLeftOut) {
    const std::string check = new_session(TokenKind::ios_check);
    struct Case {
        const char* label;
        std::string target;
        std::size_t bytes;
        bool traced;
    };
    const Case cases[] = {
        {"unpaired, small", "/api/ios-check", 900, true},
        {"unpaired, 4 KiB", "/api/ios-check", 4096, true},
        {"unpaired, larger", "/api/ios-check", 4097, false},
        {"unpaired, 64 KiB", "/api/ios-check", 65536, false},
        {"paired, 64 KiB", "/api/ios-check?t=" + check, 65536, true},
    };
    for (const Case& c : cases) {
        clock.advance(10s);
        const std::size_t before = traces().size();
        const auto answer = request("POST", c.target, report(c.bytes));
        ASSERT_TRUE(answer) << c.label;
        EXPECT_EQ(answer->status, 200) << c.label;
        EXPECT_EQ(traces().size(), before + (c.traced ? 1 : 0)) << c.label;
    }
}

TEST_F(LanServerTrace, UnpairedReportsTakeABoundedShareOfTheTraceOverTime) {
    log::testing::CapturedLog log;
    constexpr std::string_view kLeftOut = "unpaired iOS check reports left out of the I/O trace";
    // Ten 3 KiB reports a second for ten seconds: 300 KiB sent. The trace takes 64 KiB at first
    // and 16 KiB a second after.
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(request("POST", "/api/ios-check", report(3000))->status, 200) << i;
        clock.advance(100ms);
    }
    EXPECT_LE(traced_bytes(), 64u * 1024 + 10 * 16 * 1024);
    EXPECT_GE(traced_bytes(), 64u * 1024 + 9 * 16 * 1024 - 3100);
    const std::size_t left_out = 100 - traces().size();

    // The first report left out is logged at once, the others of the minute after it in one
    // line when the next is left out.
    auto lines = log.find_all(kLeftOut);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].field("count"), "1");
    clock.advance(60s);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(request("POST", "/api/ios-check", report(5000))->status, 200);
    lines = log.find_all(kLeftOut);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].field("count"), std::to_string(left_out));
}

TEST_F(LanServerTrace, ReportsWhileTracingIsOffTakeNothingOfTheShare) {
    log::testing::CapturedLog log;
    trace_on = false;
    for (int i = 0; i < 15; ++i) ASSERT_EQ(request("POST", "/api/ios-check", report(4000))->status, 200);
    EXPECT_TRUE(traces().empty());
    trace_on = true;
    for (int i = 0; i < 15; ++i) ASSERT_EQ(request("POST", "/api/ios-check", report(4000))->status, 200);
    EXPECT_EQ(traces().size(), 15u);
    EXPECT_TRUE(log.find_all("unpaired iOS check reports left out of the I/O trace").empty());
}

// The trace reads each line back with the same reader: a report nested as deep as that reader
// takes is one level deeper under its key, so it goes in as its text.
TEST_F(LanServerTrace, AnUnpairedReportReadsBackUnderItsKeyHoweverDeep) {
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    struct Case {
        std::size_t depth;
        bool as_text;
    };
    for (const Case c : {Case{1, false}, Case{127, false}, Case{128, true}}) {
        clock.advance(10s);
        const std::string sent = nested(c.depth);
        ASSERT_EQ(request("POST", "/api/ios-check", sent)->status, 200) << c.depth;
        const auto line = json::parse(traces().back());
        ASSERT_TRUE(line) << c.depth << " deep: " << line.error().to_string();
        ASSERT_EQ(line->size(), 1u) << c.depth;
        EXPECT_EQ((*line)["report"], c.as_text ? json::Value(sent) : *json::parse(sent)) << c.depth;
    }
}

}  // namespace
}  // namespace vokta::lan_upload
