#include "desktop/bridge/serial_diag/arrival_report.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/json/decode.hpp"

namespace vokta::serial_diag {
namespace {

PhoneCursorArrival run_r1() {
    PhoneCursorArrival report;
    report.kind = "run";
    report.request_id = "r1";
    report.run_id = "r1";
    report.secs = 2.0;
    report.packets = 250;
    return report;
}

constexpr const char* kLatency = R"({"count":3,"avg":1.5,"p50":1,"p95":2,"p99":2.5,"p999":3,"max":3})";

// "0, 0, ..., 0"
std::string zeros(std::size_t count) {
    std::string out = "0";
    for (std::size_t i = 1; i < count; ++i) {
        out += ", 0";
    }
    return out;
}

struct ReadCase {
    std::string name;
    std::string text;
    std::optional<PhoneCursorArrival> expected;  // none: refused
};

std::vector<ReadCase> read_cases() {
    PhoneCursorArrival latest;
    latest.kind = "window";
    latest.packets = 7;
    latest.target_hz = 62.5;
    PhoneCursorArrival with_readers = run_r1();
    with_readers.reader_late_ms = LatencyMs{3, 1.5, 1, 2, 2.5, 3, 3};
    with_readers.reader_blocked_ms = LatencyMs{1, 0, 0, 0, 0, 0, 4};
    PhoneCursorArrival nulls;
    nulls.kind = "run";
    PhoneCursorArrival by_position;
    by_position.kind = "run";
    by_position.request_id = "a";
    by_position.secs = 1.5;
    by_position.packets = 9;
    const std::string r1 = R"("kind":"run","requestId":"r1","runId":"r1","secs":2.0,"packets":250)";
    return {
        {"a run report with only its ids, length and count", "{" + r1 + "}", run_r1()},
        {"the empty object", "{}", PhoneCursorArrival{}},
        {"white space around it", " \n\t{" + r1 + "} \r\n", run_r1()},
        {"an unknown key is skipped", R"({"appVersion":{"name":[1,2]},)" + r1 + "}", run_r1()},
        {"keys in any order", R"({"packets":7,"targetHz":62.5,"kind":"window"})", latest},
        {"null ids and reader fields are absent",
         R"({"kind":"run","requestId":null,"runId":null,"readerLateMs":null,"readerBlockedMs":null})", nulls},
        {"reader fields as an object and as an array of seven",
         "{" + r1 + R"(,"readerLateMs":)" + kLatency + R"(,"readerBlockedMs":[1,0,0,0,0,0,4]})", with_readers},
        {"an array with missing trailing values", R"(["run","a",null,1.5,9])", by_position},
        {"whole numbers for the float fields", R"({"secs":2,"p50Ms":-1})",
         [] {
             PhoneCursorArrival report;
             report.secs = 2;
             report.p50_ms = -1;
             return report;
         }()},
        {"the largest count", R"({"packets":18446744073709551615})",
         [] {
             PhoneCursorArrival report;
             report.packets = std::numeric_limits<std::uint64_t>::max();
             return report;
         }()},
        {"a fractional count", R"({"packets":12.5})", std::nullopt},
        {"a negative count", R"({"packets":-1})", std::nullopt},
        {"a count past 64 bits", R"({"seqMissing":18446744073709551616})", std::nullopt},
        {"a count as text", R"({"packets":"12"})", std::nullopt},
        {"kind given twice", R"({"kind":"run","kind":"run"})", std::nullopt},
        {"kind as a number", R"({"kind":1})", std::nullopt},
        {"null kind", R"({"kind":null})", std::nullopt},
        {"reader field missing five of its members", R"({"readerLateMs":{"count":1,"avg":2}})", std::nullopt},
        {"reader field as an array of six", R"({"readerBlockedMs":[1,0,0,0,0,0]})", std::nullopt},
        {"reader field as an array of eight", R"({"readerBlockedMs":[1,0,0,0,0,0,0,0]})", std::nullopt},
        {"reader field with a negative count",
         R"({"readerLateMs":{"count":-1,"avg":0,"p50":0,"p95":0,"p99":0,"p999":0,"max":0}})", std::nullopt},
        {"reader field as a number", R"({"readerLateMs":5})", std::nullopt},
        {"text after the closing brace", "{" + r1 + "} x", std::nullopt},
        {"a second value", "{} {}", std::nullopt},
        {"a string", R"("run")", std::nullopt},
        {"nothing", "", std::nullopt},
        {"an object cut short", R"({"kind":"run")", std::nullopt},
        {"an array of all 23 values", R"(["", null, null, )" + zeros(18) + ", null, null]", PhoneCursorArrival{}},
        {"an array of 24 values", R"(["", null, null, )" + zeros(18) + ", null, null, 0]", std::nullopt},
    };
}

TEST(ReadArrivalReport, AcceptsWhatThePhoneSendsAndRefusesAnyFault) {
    for (const auto& c : read_cases()) {
        SCOPED_TRACE(c.name);
        const auto read = read_arrival_report(c.text);
        if (!c.expected) {
            EXPECT_FALSE(read) << c.text;
            continue;
        }
        ASSERT_TRUE(read) << read.error().to_string();
        EXPECT_EQ(*read, *c.expected);
    }
}

TEST(ReadArrivalReport, ARefusalNamesTheFault) {
    EXPECT_EQ(read_arrival_report(R"({"kind":"run","kind":"x"})").error().message, "duplicate field `kind`");
    EXPECT_EQ(read_arrival_report(R"({"readerLateMs":{"count":1,"avg":2}})").error().message, "missing field `p50`");
}

TEST(ArrivalReportJson, EveryKeyIsWrittenWithAbsentAndNonFiniteValuesAsNull) {
    auto report = run_r1();
    report.run_id.reset();
    report.max_ms = std::numeric_limits<double>::infinity();
    report.target_hz = std::nan("");
    report.reader_late_ms = LatencyMs{2, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
    EXPECT_EQ(json::encode_text(report),
              R"({"kind":"run","requestId":"r1","runId":null,"secs":2.0,"packets":250,"p50Ms":0.0,"p95Ms":0.0,)"
              R"("p99Ms":0.0,"p999Ms":0.0,"maxMs":null,"gapsOver1p5t":0,"gapsUnder0p5t":0,"gapsOver3t":0,)"
              R"("gapsOverTPlus4":0,"seqMissing":0,"edgesShow":0,"edgesHide":0,"hidePackets":0,"edgesFlash":0,)"
              R"("resumes":0,"targetHz":null,)"
              R"("readerLateMs":{"count":2,"avg":0.5,"p50":0.5,"p95":0.5,"p99":0.5,"p999":0.5,"max":0.5},)"
              R"("readerBlockedMs":null})");
}

}  // namespace
}  // namespace vokta::serial_diag
