// The firmware's own frame codec and envelope encoding, against bytes known by heart.
#include "testing/bridge_firmware/wire_format.hpp"

#include <gtest/gtest.h>

#include "testing/bridge_firmware/wire_test_support.hpp"
#include "testing/case_names.hpp"

namespace vokta::testing::bridge_firmware {
namespace {

using namespace wire_test_support;

TEST(WireFormat, Crc16GivesTheCatalogueCheckValue) { EXPECT_EQ(crc16(bytes_of("123456789")), 0x29B1); }

struct FrameCase {
    std::string name;
    AppLinkFrame frame;
    Bytes bytes;
};

class FrameEncoding : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameEncoding, EncodesToTheKnownBytesAndDecodesBack) {
    const auto& c = GetParam();
    EXPECT_EQ(encode_frame(c.frame), c.bytes);
    EXPECT_EQ(decode_frame(c.bytes), c.frame);
}

INSTANTIATE_TEST_SUITE_P(Frames, FrameEncoding,
                         ::testing::Values(FrameCase{"probe", {0x7F, 0, {}}, probe_frame},
                                           FrameCase{"cursor_of_zeros", {2, 0, Bytes(8, 0)}, zero_cursor_frame}),
                         case_names::by_name);

struct RejectCase {
    std::string name;
    Bytes bytes;
};

class FrameRejection : public ::testing::TestWithParam<RejectCase> {};

TEST_P(FrameRejection, IsNoFrame) { EXPECT_EQ(decode_frame(GetParam().bytes), std::nullopt); }

Bytes with_last_dropped(Bytes bytes) {
    bytes.pop_back();
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Frames, FrameRejection,
    ::testing::Values(RejectCase{"bad_crc", encode_frame({2, 0, Bytes(8, 0)}, FrameCrc::Bad)},
                      RejectCase{"text_flags_4", encode_frame({1, 4, {0, 0, 0, 0}})},
                      RejectCase{"cursor_flags_1", encode_frame({2, 1, Bytes(8, 0)})},
                      RejectCase{"truncated", with_last_dropped(probe_frame)},
                      RejectCase{"trailing_byte", joined({probe_frame, {0x00}})},
                      RejectCase{"wrong_magic",
                                 joined({{0xA5, 0x5B}, Bytes(probe_frame.begin() + 2, probe_frame.end())})},
                      RejectCase{"length_over_1024", joined({encode_frame({3, 0, Bytes(1025, 0)})})}),
    case_names::by_name);

TEST(WireFormat, TextFramesTakeTheirChunkFlags) {
    for (std::uint8_t flags = 0; flags < 4; ++flags) {
        const AppLinkFrame chunk{1, flags, {7, 0, 0, 0, 'h', 'i'}};
        EXPECT_EQ(decode_frame(encode_frame(chunk)), chunk) << int{flags};
    }
}

TEST(WireFormat, AnEnvelopeCarriesItsKindAndLengthBeforeThePayload) {
    EXPECT_EQ(encode_envelope(envelope_app_link, probe_frame), joined({{0xF4, 0x20, 0x08}, probe_frame}));
    EXPECT_EQ(encode_envelope(1, Bytes(255, 0x11)), joined({{0xF4, 0x01, 0xFF}, Bytes(255, 0x11)}));
}

}  // namespace
}  // namespace vokta::testing::bridge_firmware
