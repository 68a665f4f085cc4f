#include "desktop/bridge/app_link/downlink_envelope.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "desktop/bridge/app_link/app_link_message.hpp"
#include "desktop/bridge/app_link/app_link_test_support.hpp"
#include "desktop/bridge/app_link/link_commands.hpp"

namespace vokta::app_link {
namespace {

using test_support::Bytes;
using test_support::concat;
using test_support::hex;

const Bytes cursor_wire = cursor_frame(CursorPacket{1, 2, 3, 4, 5, 6, 7, 8}).encode();
const Bytes text_wire = AppLinkFrame{frame_type::text, 3, hex("0100 0000 6869")}.encode();

Bytes envelope(std::uint8_t kind, const Bytes& payload) {
    return concat({Bytes{downlink_magic, kind, static_cast<std::uint8_t>(payload.size())}, payload});
}

std::vector<DownlinkItem> read_all(DownlinkReader& reader) {
    std::vector<DownlinkItem> items;
    while (auto item = reader.next()) items.push_back(std::move(*item));
    return items;
}

// Through a reader, whole and again one byte at a time: the bridge may get a write in any pieces.
void expect_read(const Bytes& stream, const std::vector<DownlinkItem>& expected) {
    DownlinkReader whole;
    whole.push(stream);
    EXPECT_EQ(read_all(whole), expected) << "read whole";

    DownlinkReader bytewise;
    std::vector<DownlinkItem> items;
    for (const std::uint8_t byte : stream) {
        bytewise.push(Bytes{byte});
        for (auto& item : read_all(bytewise)) items.push_back(std::move(item));
    }
    EXPECT_EQ(items, expected) << "read byte by byte";
}

TEST(DownlinkEnvelopeTest, AppLinkPayloadsTakeTheCursorKindOnlyWhereTheBridgeKnowsIt) {
    struct Case {
        const char* name;
        Bytes payload;
        std::optional<std::uint32_t> fw_proto;
        std::uint8_t kind;
    };
    const Case cases[] = {
        {"cursor frame, protocol 3", cursor_wire, 3u, downlink_kind::applink},
        {"cursor frame, protocol 4", cursor_wire, 4u, downlink_kind::applink_cursor},
        {"cursor frame, protocol 5", cursor_wire, 5u, downlink_kind::applink_cursor},
        {"cursor frame, no handshake yet", cursor_wire, std::nullopt, downlink_kind::applink},
        {"text frame, protocol 4", text_wire, 4u, downlink_kind::applink},
        {"probe frame, protocol 4", probe_frame().encode(), 4u, downlink_kind::applink},
        {"the magic alone, protocol 4", hex("a5 5a"), 4u, downlink_kind::applink},
        {"magic and cursor type, protocol 4", hex("a5 5a 02"), 4u, downlink_kind::applink_cursor},
        {"a cursor type behind a broken magic", hex("a5 5b 02 00"), 4u, downlink_kind::applink},
        {"empty, protocol 4", {}, 4u, downlink_kind::applink},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto encoded = encode_applink_downlink(c.payload, c.fw_proto);
        ASSERT_TRUE(encoded.has_value());
        EXPECT_EQ(encoded->kind, c.kind);
        EXPECT_EQ(encoded->bytes, envelope(c.kind, c.payload));
        expect_read(encoded->bytes, {downlink_item::Envelope{c.kind, c.payload}});
    }
}

TEST(DownlinkEnvelopeTest, ExactBytesOfACursorFrameToAProtocol4Bridge) {
    const auto encoded = encode_applink_downlink(cursor_wire, 4u);
    ASSERT_TRUE(encoded.has_value());
    EXPECT_EQ(encoded->bytes, hex("f4 21 10 a55a 02 00 0800 0102030405060708 f4be"));
}

TEST(DownlinkEnvelopeTest, LengthByteCarriesUpTo255AndALongerPayloadIsRefused) {
    struct Case {
        const char* name;
        Bytes payload;
        std::optional<std::uint8_t> length_byte;  // none: refused
    };
    const auto frame_of = [](std::size_t payload_size) {
        return AppLinkFrame{frame_type::blob_chunk, 0, Bytes(payload_size, 0xF4)}.encode();
    };
    const Case cases[] = {
        {"255 bytes", Bytes(255, 0x0A), 0xFF},
        {"256 bytes", Bytes(256, 0x0A), std::nullopt},
        {"frame with 246 payload bytes", frame_of(246), 0xFE},
        {"frame with the sender limit of payload bytes", frame_of(downlink_frame_payload_limit), 0xFF},
        {"frame with 248 payload bytes", frame_of(248), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto encoded = encode_applink_downlink(c.payload, 4u);
        if (!c.length_byte) {
            EXPECT_EQ(encoded, std::unexpected(applink_frame_too_long));
            continue;
        }
        ASSERT_TRUE(encoded.has_value());
        ASSERT_EQ(encoded->bytes.size(), downlink_header_size + c.payload.size());
        EXPECT_EQ(encoded->bytes[2], *c.length_byte);
        expect_read(encoded->bytes, {downlink_item::Envelope{downlink_kind::applink, c.payload}});
    }
}

TEST(DownlinkEnvelopeTest, HidReportsGoOutUnderTheirOwnKindAndUnfitOnesAreRefused) {
    const Bytes touch_down = hex("01 00 0040 0000 0020 0000 01");  // contact 0 at (16384, 8192)
    struct Case {
        const char* name;
        std::uint16_t kind;
        Bytes report;
        std::expected<Bytes, std::string_view> wire;
    };
    const Case cases[] = {
        {"single-contact touch", downlink_kind::touch, touch_down, hex("f4 03 0b 01 00 0040 0000 0020 0000 01")},
        {"keyboard", 1, hex("0000 0400 0000 0000"), hex("f4 01 08 0000 0400 0000 0000")},
        {"ten-contact touch", downlink_kind::touch, Bytes(50, 0), concat({hex("f4 03 32"), Bytes(50, 0)})},
        {"a kind the bridge may not know", 5, hex("07"), hex("f4 05 01 07")},
        {"255 bytes", 2, Bytes(255, 0xF4), concat({hex("f4 02 ff"), Bytes(255, 0xF4)})},
        {"256 bytes", 2, Bytes(256, 0), std::unexpected(hid_report_too_long)},
        {"the app-link kind", downlink_kind::applink, hex("01"), std::unexpected(hid_report_kind_unfit)},
        {"the app-link cursor kind", downlink_kind::applink_cursor, hex("01"), std::unexpected(hid_report_kind_unfit)},
        {"a kind over one byte", 0x103, hex("01"), std::unexpected(hid_report_kind_unfit)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encode_hid_downlink(c.kind, c.report), c.wire);
        if (c.wire) expect_read(*c.wire, {downlink_item::Envelope{static_cast<std::uint8_t>(c.kind), c.report}});
    }
}

TEST(DownlinkEnvelopeTest, ReleaseAllIsATenContactTouchReportWithEveryContactUp) {
    const auto with = [](std::size_t at, std::uint8_t value) {
        Bytes report(ten_contact_report_size, 0);
        report[at] = value;
        return report;
    };
    struct Case {
        const char* name;
        std::uint16_t kind;
        Bytes report;
        bool release_all;
    };
    const Case cases[] = {
        {"all zero", downlink_kind::touch, Bytes(50, 0), true},
        {"high bits of a contact's first byte", downlink_kind::touch, with(0, 0xFC), true},
        {"coordinates of lifted contacts", downlink_kind::touch, with(7, 0xFF), true},
        {"tip switch of the first contact", downlink_kind::touch, with(0, 0x01), false},
        {"in-range bit of the last contact", downlink_kind::touch, with(45, 0x02), false},
        {"another kind", 1, Bytes(50, 0), false},
        {"49 bytes", downlink_kind::touch, Bytes(49, 0), false},
        {"single-contact lift", downlink_kind::touch, Bytes(11, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_release_all(c.kind, c.report), c.release_all);
    }
}

TEST(DownlinkReaderTest, SplitsEnvelopesFromCommandLines) {
    const Bytes hid = *encode_hid_downlink(1, hex("0a f4 0d 0a"));  // line feeds and magic inside a payload
    const Bytes cursor = encode_applink_downlink(cursor_wire, 4u)->bytes;
    using downlink_item::Command;
    using downlink_item::Envelope;
    using downlink_item::LineTooLong;
    const std::string longest(max_downlink_line, 'A');
    struct Case {
        const char* name;
        Bytes stream;
        std::vector<DownlinkItem> items;
    };
    const Case cases[] = {
        {"the commands and envelopes the desktop writes",
         concat({ping_command(), hid, enable_applink_command(), cursor}),
         {Command{"PING"}, Envelope{1, hex("0a f4 0d 0a")}, Command{"ENABLE_APPLINK"},
          Envelope{downlink_kind::applink_cursor, cursor_wire}}},
        {"a carriage return before the line feed and empty lines",
         concat({test_support::hex("0a 0d 0a"), Bytes{'P', 'I', 'N', 'G', '\r', '\n'}}),
         {Command{"PING"}}},
        {"an envelope ends a line in progress",
         concat({Bytes{'P', 'I'}, hid, ping_command()}),
         {Envelope{1, hex("0a f4 0d 0a")}, Command{"PING"}}},
        {"the longest line", concat({Bytes(longest.begin(), longest.end()), hex("0a")}), {Command{longest}}},
        {"a line one byte longer, then a command",
         concat({Bytes(max_downlink_line + 1, 'A'), hex("0a"), ping_command()}),
         {LineTooLong{}, Command{"PING"}}},
        {"an over-long line cut short by an envelope",
         concat({Bytes(400, 'A'), hid}),
         {LineTooLong{}, Envelope{1, hex("0a f4 0d 0a")}}},
        {"an envelope still arriving", concat({ping_command(), hex("f4 20 05 01 02")}), {Command{"PING"}}},
        {"a line without its line feed", Bytes{'P', 'I', 'N', 'G'}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_read(c.stream, c.items);
    }
}

TEST(DownlinkReaderTest, HoldsNoMoreThanOneEnvelopeOrLine) {
    DownlinkReader reader;
    reader.push(Bytes(5000, 'A'));
    EXPECT_EQ(reader.next(), DownlinkItem{downlink_item::LineTooLong{}});
    EXPECT_EQ(reader.buffered(), 0u);
    reader.push(Bytes(5000, 'A'));
    EXPECT_EQ(reader.next(), std::nullopt);
    EXPECT_EQ(reader.buffered(), 0u);
    reader.push(concat({hex("0a"), hex("f4 20 ff"), Bytes(254, 0)}));
    EXPECT_EQ(reader.next(), std::nullopt);
    EXPECT_EQ(reader.buffered(), max_downlink_size - 1);
}

}  // namespace
}  // namespace vokta::app_link
