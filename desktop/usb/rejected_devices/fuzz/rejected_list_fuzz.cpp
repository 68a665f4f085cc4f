// Feeds arbitrary text to the stored list's reader and checks what start-up relies on: the
// reader refuses or takes the text without a fault, a taken list builds an index whose every
// entry came from a usable id, and a list written back reads again as the same list.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "desktop/usb/rejected_devices/rejected_list.hpp"

namespace {

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "rejected list fuzz: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vokta::rejected_devices;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto read = read_persisted(text);
    if (!read) return 0;
    const auto index = build_index(read->revision, read->entries);
    require(index.revision() == read->revision, "the index lost the revision");
    for (const auto& entry : read->entries) {
        const auto usable = entry_from_wire(entry);
        require(usable.has_value() == (parse_usb_id(entry.vid) && parse_usb_id(entry.pid)),
                "an entry's use disagrees with its ids");
        if (usable)
            require(index.lookup(usable->first.first, usable->first.second).has_value(), "a usable entry is missing");
    }
    const auto again = read_persisted(persisted_text(*read));
    require(again.has_value() && *again == *read, "a list written back does not read the same");
    return 0;
}
