#include "hid/hid_device.hpp"

#include <gtest/gtest.h>

#include "common/hex.hpp"
#include "common/json/decode.hpp"

namespace vokta::hid {
namespace {

std::string spaced_hex(std::span<const std::uint8_t> bytes) {
    const std::string plain = vokta::common::hex_encode(bytes);
    std::string out;
    for (std::size_t i = 0; i < plain.size(); i += 2) {
        if (i > 0) out += ' ';
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(plain[i])));
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(plain[i + 1])));
    }
    return out;
}

TEST(HidDevice, DescriptorsAreTheListedBytes) {
    struct Case {
        HidDeviceKind kind;
        std::uint8_t id;
        std::size_t report;
        const char* hex;
    };
    const Case cases[] = {
        {HidDeviceKind::Keyboard, 1, 8,
         "05 01 09 06 A1 01 05 07 19 E0 29 E7 15 00 25 01 75 01 95 08 81 02 75 08 95 01 81 01 05 "
         "08 19 01 29 05 75 01 95 05 91 02 75 03 95 01 91 01 05 07 19 00 29 65 15 00 25 65 75 08 "
         "95 06 81 00 C0"},
        {HidDeviceKind::Mouse, 2, 5,
         "05 01 09 02 A1 01 09 01 A1 00 05 09 19 01 29 05 15 00 25 01 95 05 75 01 81 02 95 01 75 "
         "03 81 01 05 01 09 30 09 31 09 38 15 81 25 7F 75 08 95 03 81 06 05 0C 0A 38 02 15 81 25 "
         "7F 75 08 95 01 81 06 C0 C0"},
        {HidDeviceKind::Touch, 3, 11,
         "05 0D 09 04 A1 01 09 22 A1 02 09 42 15 00 25 01 75 01 95 01 81 02 95 07 81 03 09 51 75 "
         "08 95 01 81 02 05 01 09 30 15 00 27 FF 7F 00 00 75 20 95 01 81 02 09 31 15 00 27 FF 7F "
         "00 00 75 20 95 01 81 02 C0 05 0D 09 54 25 10 75 08 95 01 81 02 C0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(spaced_hex(report_descriptor(c.kind)), c.hex);
        EXPECT_EQ(hid_id(c.kind), c.id);
        EXPECT_EQ(kind_for_hid_id(c.id), c.kind);
        EXPECT_EQ(report_size(c.kind), c.report);
    }
    EXPECT_EQ(kKeyboardReportDescriptor.size(), 63U);
    EXPECT_EQ(kMouseReportDescriptor.size(), 67U);
    EXPECT_EQ(kTouchReportDescriptor.size(), 80U);
}

TEST(HidDevice, PassthroughKindHasNoDevice) {
    EXPECT_EQ(kind_for_hid_id(kPassthroughReportKind), std::nullopt);
    EXPECT_EQ(kind_for_hid_id(0), std::nullopt);
    EXPECT_EQ(kind_for_hid_id(4), std::nullopt);
}

TEST(HidDevice, KindsReadAndWriteAsLowercaseNames) {
    EXPECT_EQ(vokta::json::encode_text(
                  std::vector<HidDeviceKind>{HidDeviceKind::Keyboard, HidDeviceKind::Mouse, HidDeviceKind::Touch}),
              R"(["keyboard","mouse","touch"])");
    EXPECT_EQ(vokta::json::decode_text<HidDeviceKind>(R"("touch")"), HidDeviceKind::Touch);
    EXPECT_FALSE(vokta::json::decode_text<HidDeviceKind>(R"("Touch")"));
}

}  // namespace
}  // namespace vokta::hid
