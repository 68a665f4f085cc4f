#include "testing/hid_reports/hid_reports.hpp"

#include <gtest/gtest.h>

#include "hid/hid_report.hpp"
#include "testing/hid_reports/contact_tracker.hpp"

namespace vokta::testing::hid_reports {
namespace {

using Bytes = std::vector<std::uint8_t>;

template <std::size_t N>
Bytes bytes(const std::array<std::uint8_t, N>& report) {
    return Bytes(report.begin(), report.end());
}

TEST(HidReports, DecodesWhatTheBuildersEncodeAndRefusesWrongSizes) {
    const std::uint8_t keys[] = {0x1A, 0x04};
    struct Case {
        const char* what;
        Bytes report;
        std::optional<KeyboardState> keyboard;
        std::optional<MouseMotion> mouse;
        std::optional<TouchPoint> touch;
    };
    const Case cases[] = {
        {"two keys with shift", bytes(vokta::hid::keyboard_report(vokta::hid::modifier::kLeftShift, keys)),
         KeyboardState{0x02, {0x1A, 0x04}}, std::nullopt, std::nullopt},
        {"keyboard release", bytes(vokta::hid::keyboard_report(0, {})), KeyboardState{}, std::nullopt, std::nullopt},
        {"gaps between keys are skipped", Bytes{0, 0, 0, 0x0E, 0, 0x05, 0, 0}, KeyboardState{0, {0x0E, 0x05}},
         std::nullopt, std::nullopt},
        {"mouse left and back, negative moves", bytes(vokta::hid::mouse_report(0x01, -5, 127, -1, 2)), std::nullopt,
         MouseMotion{0x01, -5, 127, -1, 2}, std::nullopt},
        {"mouse keeps five button bits", Bytes{0xFF, 0x80, 0, 0, 0}, std::nullopt, MouseMotion{0x1F, -128, 0, 0, 0},
         std::nullopt},
        {"touch down at the far corner", bytes(vokta::hid::touch_report(true, 9, 100, 100, 3)), std::nullopt,
         std::nullopt, TouchPoint{true, 9, 32767, 32767, 3}},
        {"touch lift mid-screen", bytes(vokta::hid::touch_report(false, 2, 50, 25, 0)), std::nullopt, std::nullopt,
         TouchPoint{false, 2, 16384, 8192, 0}},
        {"all 32 bits of a coordinate", Bytes{1, 0, 0x01, 0x02, 0x03, 0x04, 0xFF, 0, 0, 0, 1}, std::nullopt,
         std::nullopt, TouchPoint{true, 0, 0x04030201, 0xFF, 1}},
        {"empty", Bytes{}, std::nullopt, std::nullopt, std::nullopt},
        {"one byte short of a touch report", Bytes(10, 0), std::nullopt, std::nullopt, std::nullopt},
        {"the fifty-byte form is no single-contact report", Bytes(50, 0), std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode_keyboard(c.report), c.keyboard) << c.what;
        EXPECT_EQ(decode_mouse(c.report), c.mouse) << c.what;
        EXPECT_EQ(decode_touch(c.report), c.touch) << c.what;
    }
    EXPECT_FALSE(decode_touches({bytes(vokta::hid::touch_report(true, 0, 1, 1, 1)), Bytes(5, 0)}));
}

TEST(ContactTracker, FollowsEachContactFromDownToLift) {
    const std::vector<TouchPoint> reports = {
        {true, 0, 100, 100, 1}, {true, 1, 500, 500, 2},
        {true, 0, 100, 100, 2},  // the other contact re-sent unchanged: no new point
        {true, 0, 120, 90, 2},  {false, 0, 120, 90, 1},
        {true, 1, 510, 500, 1}, {true, 0, 300, 300, 3},  // a count that disagrees with the two contacts down
    };
    ContactTracker tracker;
    tracker.feed(reports);
    EXPECT_EQ(tracker.reports_seen(), reports.size());
    EXPECT_EQ(tracker.count_mismatches(), 1U);
    EXPECT_EQ(tracker.down(), (std::map<std::uint8_t, ReportPoint>{{0, {300, 300}}, {1, {510, 500}}}));
    ASSERT_EQ(tracker.paths().size(), 3U);
    const ContactPath& first = tracker.paths()[0];
    EXPECT_EQ(first.contact, 0);
    EXPECT_TRUE(first.lifted);
    EXPECT_EQ(first.points, (std::vector<ReportPoint>{{100, 100}, {120, 90}}));
    EXPECT_EQ(tracker.paths()[1].points, (std::vector<ReportPoint>{{500, 500}, {510, 500}}));
    EXPECT_FALSE(tracker.paths()[1].lifted);
    EXPECT_EQ(tracker.paths()[2].first_report, 6U);

    tracker.feed(TouchPoint{false, 7, 0, 0, 2});  // a lift of a contact never down changes nothing
    EXPECT_EQ(tracker.down().size(), 2U);
    EXPECT_EQ(tracker.paths().size(), 3U);
}

}  // namespace
}  // namespace vokta::testing::hid_reports
