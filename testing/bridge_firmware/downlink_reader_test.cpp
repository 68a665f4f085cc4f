// The firmware's reading of the downlink stream: commands and envelopes, however the bytes come.
#include "testing/bridge_firmware/downlink_reader.hpp"

#include <gtest/gtest.h>

#include "testing/bridge_firmware/wire_test_support.hpp"

namespace vokta::testing::bridge_firmware {
namespace {

using namespace wire_test_support;

const Bytes mixed_downlink = joined({bytes_of("PING\n"),
                                     {0xF4, 0x01, 0x08, 0x02, 0, 0x04, 0, 0, 0, 0, 0},
                                     bytes_of("ENABLE_APPLINK\n"),
                                     {0xF4, 0x20, 0x08},
                                     probe_frame,
                                     {0xF4, 0x05, 0x00},
                                     bytes_of("GET_NAME\n")});

std::string describe(const std::vector<DownlinkItem>& items) {
    std::string text;
    for (const auto& item : items) {
        if (const auto* line = std::get_if<CommandLine>(&item)) {
            text += "line[" + line->text + (line->too_long ? "]+ " : "] ");
        } else {
            const auto& envelope = std::get<Envelope>(item);
            text += "envelope" + std::to_string(envelope.kind) + "/" + std::to_string(envelope.payload.size()) + " ";
        }
    }
    return text;
}

TEST(DownlinkReader, TellsCommandsFromEnvelopesWhereverTheStreamIsCut) {
    const std::string expected = "line[PING] envelope1/8 line[ENABLE_APPLINK] envelope32/8 envelope5/0 line[GET_NAME] ";
    DownlinkReader whole;
    EXPECT_EQ(describe(whole.push(mixed_downlink)), expected);
    for (std::size_t cut = 1; cut < mixed_downlink.size(); ++cut) {
        DownlinkReader reader;
        auto items = reader.push(std::span(mixed_downlink).first(cut));
        auto rest = reader.push(std::span(mixed_downlink).subspan(cut));
        items.insert(items.end(), rest.begin(), rest.end());
        EXPECT_EQ(describe(items), expected) << "cut at " << cut;
    }
}

TEST(DownlinkReader, KeepsAnEnvelopeMagicInsideALineAsText) {
    DownlinkReader reader;
    EXPECT_EQ(describe(reader.push(joined({bytes_of("PI"), {0xF4}, bytes_of("NG\n")}))), "line[PI\xF4NG] ");
}

TEST(DownlinkReader, MarksALineLongerThanItsBufferAndReadsOnAfterIt) {
    DownlinkReader reader;
    const std::string longest(DownlinkReader::max_line_bytes, 'A');
    EXPECT_EQ(describe(reader.push(bytes_of(longest + "\n" + longest + "B\nPING\n"))),
              "line[" + longest + "] line[" + longest + "]+ line[PING] ");
}

}  // namespace
}  // namespace vokta::testing::bridge_firmware
