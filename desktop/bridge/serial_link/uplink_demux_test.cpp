#include "desktop/bridge/serial_link/uplink_demux.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/bridge/app_link/app_link_frame.hpp"
#include "testing/case_names.hpp"

namespace vokta::serial_link {
namespace {

using namespace std::chrono_literals;
using Wire = std::vector<std::uint8_t>;

Wire operator+(Wire left, const Wire& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

Wire ascii(std::string_view text) { return Wire(text.begin(), text.end()); }

Wire frame(std::uint8_t type, std::uint8_t flags, std::size_t payload_size, std::uint8_t fill = 0x33) {
    return app_link::AppLinkFrame{type, flags, Wire(payload_size, fill)}.encode();
}

Wire with_bad_crc(Wire bytes) {
    bytes.back() ^= 0xFF;
    return bytes;
}

const Wire text_frame = frame(app_link::frame_type::text, 3, 5);
const Wire cursor_frame = frame(app_link::frame_type::cursor, 0, 12);
// A header that announces 1000 payload bytes, and the bytes after it.
const Wire false_header{0xA5, 0x5A, 0x01, 0x00, 0xE8, 0x03};
const Wire long_frame = frame(app_link::frame_type::text, 0, 1000);

struct Push {
    Wire bytes;
    std::chrono::milliseconds at{0};
};

struct DemuxCase {
    std::string name;
    std::vector<Push> pushes;
    std::vector<UplinkItem> expected;
    std::size_t held = 0;
    friend void PrintTo(const DemuxCase& c, std::ostream* out) { *out << c.name; }
};

class UplinkDemuxCases : public ::testing::TestWithParam<DemuxCase> {};

TEST_P(UplinkDemuxCases, SplitsTheStream) {
    const auto& c = GetParam();
    const auto start = std::chrono::steady_clock::time_point{} + 1h;
    UplinkDemux demux;
    for (const auto& push : c.pushes) {
        demux.push(push.bytes, start + push.at);
    }
    std::vector<UplinkItem> items;
    while (auto item = demux.pop()) {
        items.push_back(std::move(*item));
    }
    EXPECT_EQ(items, c.expected);
    EXPECT_EQ(demux.held().size(), c.held);
}

UplinkItem line(std::string text) { return UplinkItem{std::move(text)}; }
UplinkItem frame_item(const Wire& bytes) { return UplinkItem{bytes}; }

const std::string full_line(max_uplink_line, 'x');

INSTANTIATE_TEST_SUITE_P(
    Lines, UplinkDemuxCases,
    ::testing::Values(
        DemuxCase{"carriage_return_line_feed_ends_a_line", {{ascii("OK:APPLINK\r\n")}}, {line("OK:APPLINK")}},
        DemuxCase{"carriage_return_alone_is_ignored", {{ascii("A\rB\n")}}, {line("AB")}},
        DemuxCase{"two_line_feeds_give_no_empty_line", {{ascii("A\n\nB\n\r\n")}}, {line("A"), line("B")}},
        DemuxCase{"line_without_its_end_waits", {{ascii("OK:AP")}, {ascii("PLINK\n")}}, {line("OK:APPLINK")}},
        DemuxCase{"line_of_4096_characters_is_delivered", {{ascii(full_line + "\n")}}, {line(full_line)}},
        DemuxCase{"a_4097th_character_discards_the_line_and_itself", {{ascii(full_line + "yz\n")}}, {line("z")}},
        DemuxCase{"bell_mid_line_discards_what_came_before",
                  {{ascii("AB\x07"
                          "CD\n")}},
                  {line("CD")}},
        DemuxCase{"delete_and_high_bytes_discard_the_line",
                  {{ascii("AB\x7F"
                          "CD") +
                    Wire{0xC3} + ascii("EF\n")}},
                  {line("EF")}}),
    case_names::ByName{});

INSTANTIATE_TEST_SUITE_P(
    Frames, UplinkDemuxCases,
    ::testing::Values(
        DemuxCase{"lines_and_frames_keep_stream_order",
                  {{ascii("A\n") + text_frame + ascii("B\n") + cursor_frame}},
                  {line("A"), frame_item(text_frame), line("B"), frame_item(cursor_frame)}},
        DemuxCase{"valid_frame_inside_a_line_leaves_it_whole",
                  {{ascii("OK:AP") + text_frame + ascii("PLINK\n")}},
                  {frame_item(text_frame), line("OK:APPLINK")}},
        DemuxCase{"bad_crc_frame_between_two_halves_discards_the_first",
                  {{ascii("OK:AP") + with_bad_crc(text_frame) + ascii("PLINK\n")}},
                  {line("PLINK")}},
        DemuxCase{"bad_flags_discard_the_frame_and_the_line",
                  {{ascii("AB") + frame(app_link::frame_type::cursor, 1, 4) + ascii("CD\n")}},
                  {line("CD")}},
        DemuxCase{"frame_split_across_pushes_is_joined",
                  {{Wire(cursor_frame.begin(), cursor_frame.begin() + 1)},
                   {Wire(cursor_frame.begin() + 1, cursor_frame.begin() + 7)},
                   {Wire(cursor_frame.begin() + 7, cursor_frame.end())}},
                  {frame_item(cursor_frame)}},
        DemuxCase{"lone_a5_at_the_end_is_held", {{ascii("x\n") + Wire{0xA5}}}, {line("x")}, 1},
        DemuxCase{"a5_without_5a_is_a_text_byte", {{ascii("AB") + Wire{0xA5} + ascii("CD\n")}}, {line("CD")}},
        // "AB" is a length of 16961, past the payload limit: the A5 is a text byte, the 5A the
        // letter Z.
        DemuxCase{"header_past_the_payload_limit_is_text", {{Wire{0xA5} + ascii("ZtyAB\n")}}, {line("ZtyAB")}}),
    case_names::ByName{});

INSTANTIATE_TEST_SUITE_P(
    FalseHeaders, UplinkDemuxCases,
    ::testing::Values(
        DemuxCase{"false_header_holds_everything_behind_it", {{false_header + ascii("hi\n")}}, {}, 9},
        DemuxCase{"bytes_within_2_s_keep_holding", {{false_header + ascii("hi\n")}, {ascii("yo\n"), 1999ms}}, {}, 12},
        // The A5 goes, the 5A is the letter Z, the length bytes end that line.
        DemuxCase{"bytes_2_s_later_release_it_one_byte_at_a_time",
                  {{false_header + ascii("hi\n")}, {ascii("yo\n"), 2000ms}},
                  {line("hi"), line("yo")}},
        DemuxCase{"the_2_s_count_from_first_sight",
                  {{false_header}, {ascii("a"), 1500ms}, {ascii("\n"), 2000ms}},
                  {line("a")}},
        DemuxCase{"the_scan_after_a_release_finds_a_later_frame",
                  {{false_header + cursor_frame}, {ascii("\n"), 2500ms}},
                  {frame_item(cursor_frame)}},
        DemuxCase{"header_completed_within_2_s_yields_the_frame",
                  {{Wire(long_frame.begin(), long_frame.begin() + 10)},
                   {Wire(long_frame.begin() + 10, long_frame.end()) + ascii("after\n"), 1999ms}},
                  {frame_item(long_frame), line("after")}},
        // Once the announced length is in, a false header is judged: a flood behind it is never
        // held, however fast it comes.
        DemuxCase{"flood_behind_a_false_header_is_not_held",
                  {{false_header + Wire(max_uplink_held + 4000, 0x80) + ascii("OK\n")}},
                  {line("OK")}}),
    case_names::ByName{});

}  // namespace
}  // namespace vokta::serial_link
