#include "common/md5.hpp"

#include <gtest/gtest.h>

namespace vokta::common {
namespace {

TEST(StreamingMd5, AgreesWithThePublishedVectorsWhateverThePieces) {
    // RFC 1321's test suite, fed whole and one byte at a time.
    const std::pair<std::string, std::string> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, digest] : cases) {
        StreamingMd5 whole;
        whole.update(text);
        EXPECT_EQ(whole.finish_hex(), digest) << text;
        StreamingMd5 pieces;
        for (const char c : text) pieces.update(std::string_view(&c, 1));
        EXPECT_EQ(pieces.finish_hex(), digest) << text;
    }
}

}  // namespace
}  // namespace vokta::common
