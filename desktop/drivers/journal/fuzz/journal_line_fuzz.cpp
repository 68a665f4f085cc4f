// Feeds arbitrary text to the journal line reader and checks what the journal relies on: an
// entry read from a line writes back as a line that reads as the same entry (unless its texts
// are not UTF-8, which the writer refuses), and the written line has no line feed in it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "desktop/drivers/journal/driver_journal_entry.hpp"

namespace {

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "journal line fuzz: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto entry = vokta::journal::decode_journal_line(text);
    if (!entry) {
        return 0;
    }
    const auto line = vokta::journal::encode_journal_line(*entry);
    if (!line) {
        return 0;
    }
    require(line->find('\n') == std::string::npos, "a written line holds a line feed");
    const auto again = vokta::journal::decode_journal_line(*line);
    require(again.has_value() && *again == *entry, "a written line does not read back as the same entry");
    return 0;
}
