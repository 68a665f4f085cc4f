#include "testing/phone_app/phone_messages.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/json/value.hpp"

namespace vokta::testing::phone_app {
namespace {

// What the desktop's dispatcher makes of each phone message: its KIND and ARG, and a REST that
// its handler reads as the protocol says.
TEST(PhoneMessages, CutIntoTheWordsTheDesktopReads) {
    Hello pairing;
    pairing.arg = "K7M2QX";
    pairing.device_key = "dk-1";
    pairing.features = {"esp32-usb-link-v1"};
    struct Case {
        std::string text;
        std::string_view kind, arg, rest;
    };
    const Case cases[] = {
        {hello_text(pairing), "HELLO", "K7M2QX",
         R"({"appVersion":"1.4.2","deviceKey":"dk-1","features":["esp32-usb-link-v1"],"model":"Pixel 8",)"
         R"("platform":"android","protocol":1})"},
        {ping_text(""), "PING", "", ""},
        {ping_text("K7M2QX"), "PING", "K7M2QX", ""},
        {display_state_text(7, R"({"topologyEpoch":3})"), "DSTATE", "-", R"(7 {"topologyEpoch":3})"},
        {display_dirty_text("surfaceChanged"), "DSDIRTY", "-", "surfaceChanged"},
        {rotation_text(1, 2400, 1080), "ROT", "-", "1 2400 1080"},
        {cal_report_text("s1", 4, "RAW_TEST_READY", "portrait 1080 2400 0 1080 2400 0"), "CAL", "s1",
         "4 RAW_TEST_READY portrait 1080 2400 0 1080 2400 0"},
        {cal_report_text("s1", 5, "ERROR", ""), "CAL", "s1", "5 ERROR"},
        {ack_text("s1", 17), "ACK", "s1", "17"},
        {context_ready_text(12, 3, -1), "CURSOR_CONTEXT_READY", "12", "3 -1"},
        {log_text("hello there"), "LOG", "-", "hello there"},
        {log2_text("s1", 9, 1000, -5, "tap seen"), "LOG2", "-", "s1 9 1000 -5 tap seen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto words = cut_words(c.text);
        EXPECT_EQ(words.kind, c.kind);
        EXPECT_EQ(words.arg, c.arg);
        EXPECT_EQ(words.rest, c.rest);
    }
}

TEST(PhoneMessages, DeviceReportCarriesAllEightMembersWithTheirTypes) {
    const auto text = device_text({});
    const auto words = cut_words(text);
    ASSERT_EQ(words.kind, "DEV");
    const auto record = json::parse(words.rest);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->size(), 8u);
    for (const char* name : {"manufacturer", "brand", "device", "model"})
        EXPECT_TRUE(record->at(name).is_string()) << name;
    for (const char* name : {"natW", "natH", "api"}) EXPECT_TRUE(record->at(name).is_number_unsigned()) << name;
    EXPECT_DOUBLE_EQ(record->at("density").get<double>(), 2.625);
}

// A hello may leave out any member; what is left out must not appear at all.
TEST(PhoneMessages, SparseHelloLeavesOutWhatIsNotSet) {
    Hello bare;
    bare.app_version.clear();
    bare.model.clear();
    bare.platform.clear();
    bare.protocol = std::nullopt;
    EXPECT_EQ(hello_text(bare), "HELLO - {}");
    bare.protocol = 1;
    bare.secret = "s3cr3t";
    EXPECT_EQ(hello_text(bare), R"(HELLO - {"protocol":1,"secret":"s3cr3t"})");
}

TEST(DesktopMessages, ReadAsTheirKindOrAsUnknown) {
    struct Case {
        std::string text;
        std::size_t kind;  // index in DesktopMessage
    };
    constexpr std::size_t unknown = 0, hi = 2, ok = 3, dsack = 4, ack = 5, cal = 6, diag = 7, context = 8;
    const Case cases[] = {
        {"OK", ok},
        {"OK then", unknown},
        {"ok", unknown},
        {R"(HI {"protocol":1,"verdict":"compatible"})", hi},
        {"HI not json", unknown},
        {"DSACK 5", dsack},
        {"DSACK +5", unknown},
        {"DSACK -5", unknown},
        {"DSACK 4294967296", unknown},
        {"ACK s1 3", ack},
        {"ACK s1", unknown},
        {"CAL s1 17 RAW_TEST_START", cal},
        {"CAL s1 x RAW_TEST_START", unknown},
        {"CAL s1 17", unknown},
        {"CDIAGREQ reset run-1 hz=125", diag},
        {"CDIAGREQ report hz=60", diag},
        {"CDIAGREQ report", unknown},
        {"CURSOR_CONTEXT 12 3 single 0 0.00 0.00 1920.50 1080.00 content_v1", context},
        {"CURSOR_CONTEXT 12 3 single 0 0.00 0.00 1920.50", unknown},
        {"VTHERE/1 {}", unknown},
        {"", unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_desktop_text(c.text).index(), c.kind);
    }
}

TEST(DesktopMessages, KeepTheFieldsOfEachKind) {
    const auto cal = std::get<CalRequest>(parse_desktop_text("CAL s-9 17 RAW_TEST_START portrait 3 words"));
    EXPECT_EQ(cal.session_id, "s-9");
    EXPECT_EQ(cal.seq, 17u);
    EXPECT_EQ(cal.name, "RAW_TEST_START");
    EXPECT_EQ(cal.detail, "portrait 3 words");
    EXPECT_EQ(std::get<CalRequest>(parse_desktop_text("CAL s-9 18 PING")).detail, "");

    const auto diag = std::get<DiagRequest>(parse_desktop_text("CDIAGREQ report run 7 hz=60"));
    EXPECT_EQ(diag.name, "report");
    EXPECT_EQ(diag.detail, "run 7");
    EXPECT_EQ(diag.hz, 60u);

    const auto context = std::get<CursorContext>(parse_desktop_text(
        "CURSOR_CONTEXT 18446744073709551615 4294967295 mirrored -2 0.00 10.25 1920.50 1080.00 content_v1"));
    EXPECT_EQ(context.epoch, 18446744073709551615ull);
    EXPECT_EQ(context.generation, 4294967295u);
    EXPECT_EQ(context.topology_kind, "mirrored");
    EXPECT_EQ(context.display_id, -2);
    EXPECT_EQ(context.y, "10.25");
    EXPECT_EQ(context.w, "1920.50");
    EXPECT_TRUE(context.content_v1);

    const auto hi = std::get<HiReply>(parse_desktop_text(
        R"(HI {"bundledAppVersion":"1.4.0","desktopId":"d","desktopVersion":"2.0.0","features":["esp32-usb-link-v1","esp32-blob-v1"],"protocol":1,"secret":"s","uploadPort":8421,"verdict":"compatible"})"));
    EXPECT_TRUE(hi.canonical);
    EXPECT_EQ(hi.verdict, "compatible");
    EXPECT_EQ(hi.secret, "s");
    EXPECT_EQ(hi.desktop_id, "d");
    EXPECT_EQ(hi.upload_port, 8421);
    EXPECT_EQ(hi.features->size(), 2u);
    EXPECT_FALSE(std::get<HiReply>(parse_desktop_text(R"(HI {"verdict":"revoked","protocol":1})")).canonical);
    EXPECT_FALSE(std::get<HiReply>(parse_desktop_text(R"(HI {"protocol": 1})")).canonical);
}

TEST(CursorPackets, ReadLittleEndianAndOnlyInTheirOwnForm) {
    const auto packet = parse_cursor_packet(std::string("\x01\x03\xff\xff\x10\x00\xff\x7f", 8));
    ASSERT_TRUE(packet.has_value());
    EXPECT_EQ(*packet, (CursorPacket{1, 3, 65535, 16, 32767}));
    EXPECT_TRUE(packet->visible());
    EXPECT_TRUE(packet->tap());
    const auto hide = parse_cursor_packet(std::string("\x01\x00\x01\x00\x00\x40\x00\x40", 8));
    EXPECT_FALSE(hide->visible());
    EXPECT_EQ(hide->seq, 1);
    EXPECT_EQ(hide->x, 16384);
    EXPECT_FALSE(parse_cursor_packet(std::string("\x01\x01\x00\x00\x00\x40\x00", 7)));
    EXPECT_FALSE(parse_cursor_packet(std::string("\x02\x01\x00\x00\x00\x40\x00\x40", 8)));
    EXPECT_FALSE(parse_cursor_packet("OK345678"));
}

}  // namespace
}  // namespace vokta::testing::phone_app
