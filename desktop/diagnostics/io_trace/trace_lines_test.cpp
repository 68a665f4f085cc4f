#include "desktop/diagnostics/io_trace/trace_lines.hpp"

#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testing/fake_clock.hpp"

namespace vokta::io_trace {
namespace {

using namespace std::chrono_literals;

const Instant start = Instant{} + 10s;

std::vector<std::uint8_t> ten_contact_report(std::initializer_list<std::array<std::uint16_t, 4>> contacts) {
    std::vector<std::uint8_t> report(50, 0);
    for (const auto& [slot, id, x, y] : contacts) {
        const std::size_t at = slot * 5U;
        report[at] = static_cast<std::uint8_t>(1U | (id << 4U));
        report[at + 1] = static_cast<std::uint8_t>(x & 0xFF);
        report[at + 2] = static_cast<std::uint8_t>(x >> 8);
        report[at + 3] = static_cast<std::uint8_t>(y & 0xFF);
        report[at + 4] = static_cast<std::uint8_t>(y >> 8);
    }
    return report;
}

struct LineCase {
    const char* name;
    std::function<IoTraceRecord()> record;
    const char* line;
};

class TraceLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(TraceLineTest, WritesTheGoldenLine) {
    const testing::FakeWallClock wall(std::chrono::system_clock::time_point{} + 1700000000123ms);
    EXPECT_EQ(json::to_string(write_record(GetParam().record(), start, wall)), GetParam().line);
}

const LineCase line_cases[] = {
    {"key_before_the_start_is_negative", [] { return IoTraceRecord(KeyRecord{"KeyW", false, true, start - 1500us}); },
     R"({"dir":"in","down":true,"key":"KeyW","kind":"key","src":"keyboard","t":-1.5})"},
    {"time_rounds_to_microseconds", [] { return IoTraceRecord(KeyRecord{"Mouse1", true, false, start + 12345600ns}); },
     R"({"dir":"in","down":false,"key":"Mouse1","kind":"key","src":"mouse","t":12.346})"},
    {"infinite_wheel_delta_is_null",
     [] { return IoTraceRecord(WheelRecord{std::numeric_limits<double>::infinity(), start}); },
     R"({"deltaY":null,"dir":"in","kind":"wheel","t":0.0})"},
    {"event_whole_milliseconds_keep_a_fraction",
     [] { return IoTraceRecord(EventRecord{"session_rot", start + 2ms, json::map_object({{"n", 1}})}); },
     R"({"dir":"evt","kind":"session_rot","n":1,"t":2.0})"},
    {"event_fields_replace_kind_and_t",
     [] {
         return IoTraceRecord(EventRecord{"native_cancel", start + 2ms, json::map_object({{"kind", "x"}, {"t", 7}})});
     },
     R"({"dir":"evt","kind":"x","t":7})"},
    {"event_fields_that_are_no_object_add_nothing",
     [] { return IoTraceRecord(EventRecord{"native_config", start, json::Value::array({1, 2})}); },
     R"({"dir":"evt","kind":"native_config","t":0.0})"},
    {"scalar_event_merges_like_json_fields",
     [] {
         return IoTraceRecord(ScalarEventRecord{"native_config", start + 2ms,
                                                json::ScalarFields({{"t", 7},
                                                                    {"gain", std::numeric_limits<double>::quiet_NaN()},
                                                                    {"platform", "ios"},
                                                                    {"rearmed", std::size_t{2}},
                                                                    {"mode", nullptr},
                                                                    {"on", true},
                                                                    {"slack", -3}})});
     },
     R"({"dir":"evt","gain":null,"kind":"native_config","mode":null,"on":true,"platform":"ios","rearmed":2,"slack":-3,"t":7})"},
    {"owned_event_carries_its_owner",
     [] { return IoTraceRecord(OwnedEventRecord{"press", start + 1ms, json::map_object({{"a", true}}), 7}); },
     R"({"a":true,"dir":"evt","kind":"press","owner":7,"t":1.0})"},
    {"profile_line_reads_the_wall_clock",
     [] { return IoTraceRecord(ProfileRecord{json::map_object({{"name", "p"}}), start}); },
     R"({"dir":"meta","kind":"profile","profile":{"name":"p"},"t":0.0,"tsMs":1700000000123})"},
    {"single_contact_touch_with_percent_and_queue",
     [] {
         std::vector<std::uint8_t> report{1, 3, 0x00, 0x40, 0, 0, 0xFF, 0x7F, 0, 0, 1};
         return IoTraceRecord(TouchOutRecord{false, report, std::nullopt, start + 1ms, HidQueued{42, start + 1500us}});
     },
     R"({"count":1,"dir":"out","hidEnqT":1.5,"hidSeq":42,"id":3,"kind":"touch","t":1.0,"tip":true,"x":16384,"xPct":50.0015,"y":32767,"yPct":100.0})"},
    {"empty_ten_contact_report",
     [] { return IoTraceRecord(TouchOutRecord{true, ten_contact_report({}), std::nullopt, start, HidNotSent{}}); },
     R"({"actualCount":null,"auxId":null,"auxTransition":null,"count":0,"dir":"out","ids":[],"kind":"touch_ios","len":50,"pts":[],"sessionGeneration":null,"source":"unknown","stage":"submit_attempt","t":0.0})"},
    {"ten_contact_report_from_the_composer",
     [] {
         ComposerInfo composer{.aux_id = 2,
                               .released_aux_id = std::nullopt,
                               .composer_generation = 9,
                               .down_mask = 0b101,
                               .aux_down = true};
         return IoTraceRecord(TouchOutRecord{true, ten_contact_report({{0, 1, 0, 0}, {2, 2, 32767, 16384}}), composer,
                                             start, HidDropped{"coalesced"}});
     },
     R"({"actualCount":2,"auxId":2,"auxTransition":"down","count":2,"dir":"out","hidDrop":"coalesced","ids":[0,2],"kind":"touch_ios","len":50,"pts":[{"aux":false,"id":1,"x":0,"xPct":0.0,"y":0,"yPct":0.0},{"aux":true,"id":2,"x":32767,"xPct":100.0,"y":16384,"yPct":50.0015}],"sessionGeneration":9,"source":"composer","stage":"submit_attempt","t":0.0})"},
    {"pointer_wheel_minus_one", [] { return IoTraceRecord(PointerOutRecord{1, 0, 32767, -1, start, HidNotSent{}}); },
     R"({"buttons":1,"dir":"out","kind":"pointer_ios","len":6,"t":0.0,"wheel":-1,"x":0,"xPct":0.0,"y":32767,"yPct":100.0})"},
    {"hid_send_with_an_unknown_device_is_other",
     [] {
         auto send = std::make_unique<HidSendTrace>();
         send->device = 0;
         send->touch = "move";
         send->send_class = "move";
         send->seq_first = 4;
         send->seq_last = 5;
         send->part = 1;
         send->reports = 2;
         send->queued = start;
         send->begin = start + 1ms;
         send->end = start + 2ms;
         send->attempts = {{start + 1ms, start + 2ms, 1, 0, true}};
         send->outcome = "sent";
         return IoTraceRecord(std::move(send));
     },
     R"({"attempts":[{"attempt":1,"beginT":1.0,"endT":2.0,"ok":true,"rebuild":0}],"beginT":1.0,"class":"move","dev":"other","dir":"hid","endT":2.0,"kind":"hid_send","outcome":"sent","part":1,"queuedT":0.0,"reports":2,"seqFirst":4,"seqLast":5,"t":1.0,"touch":"move"})"},
    {"serial_write_without_begin_or_rows_has_null_t",
     [] { return IoTraceRecord(std::make_unique<SerialWriteTrace>()); },
     R"({"bytes":0,"dir":"serial","frames":0,"hid":[],"kind":"serial_write","ok":false,"t":null,"writeBeginT":null,"writeEndT":null})"},
    {"serial_write_takes_t_from_the_first_row",
     [] {
         auto write = std::make_unique<SerialWriteTrace>();
         write->hid = {{1, 2, 0, 1, start + 3ms}};
         write->frames = 1;
         write->bytes = 20;
         write->ok = true;
         return IoTraceRecord(std::move(write));
     },
     R"({"bytes":20,"dir":"serial","frames":1,"hid":[{"attempt":1,"enqT":3.0,"part":0,"seqFirst":1,"seqLast":2}],"kind":"serial_write","ok":true,"t":3.0,"writeBeginT":null,"writeEndT":null})"},
    {"native_motion_dx_minus_three",
     [] {
         return IoTraceRecord(
             NativeMotionRecord{start + 4ms, start + 1ms, start + 3ms, "mapper", "tick", "sent", -3, 2, 5});
     },
     R"({"ageMs":3.0,"delivery":"tick","dir":"in","dx":-3,"dy":2,"firstArrT":1.0,"kind":"motion","lastArrT":3.0,"outcome":"sent","owner":"mapper","path":"native","samples":5,"t":4.0})"},
    {"edge_without_down_and_handled_before_arrival",
     [] {
         return IoTraceRecord(
             EdgeRecord{8, start + 2ms, start + 1ms, "mouse", "wheel", std::nullopt, "hid", HidQueued{3, start}});
     },
     R"({"arrT":2.0,"dest":"hid","dir":"in","down":null,"handleMs":0.0,"hidEnqT":0.0,"hidSeq":3,"key":"wheel","kind":"edge","path":"native","seq":8,"src":"mouse","t":1.0})"},
    {"hid_pace_whole_microseconds",
     [] { return IoTraceRecord(HidPaceRecord{std::chrono::nanoseconds(2'000'999), 500us, true, false, start}); },
     R"({"dir":"hid","hiResTimer":false,"kind":"hid_pace","moveIntervalUs":2000,"moveSlackUs":500,"t":0.0,"timerLease":true})"},
};

INSTANTIATE_TEST_SUITE_P(Lines, TraceLineTest, ::testing::ValuesIn(line_cases),
                         [](const auto& line_case) { return std::string(line_case.param.name); });

TEST(TraceLineTest, PercentAndTimeValuesRoundHalvesAwayFromZero) {
    EXPECT_EQ(percent(32767), 100.0);
    EXPECT_EQ(percent(0), 0.0);
    EXPECT_EQ(percent(16384), 50.0015);
    EXPECT_EQ(time_value(start - 2500us, start), -2.5);
    EXPECT_EQ(duration_ms(start + 1ms, start), 0.0);
}

TEST(TraceLineTest, AWallClockBefore1970GivesZeroMilliseconds) {
    const testing::FakeWallClock wall(std::chrono::system_clock::time_point{} - 5s);
    EXPECT_EQ(wall_ms(wall), 0U);
}

}  // namespace
}  // namespace vokta::io_trace
