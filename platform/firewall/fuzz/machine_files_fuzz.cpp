// Feeds arbitrary text to the readers of the simulated firewall's machine files (the WMI profile
// rows included), checking that a firewall the reader accepts reads back equal from the text the
// simulation writes for it, and that an accepted GUID keeps its value through its text form.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/firewall/machine_files.hpp"

namespace {

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "firewall machine files fuzz: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)vokta::platform::parse_machine_com(text);
    (void)vokta::platform::parse_machine_network_list(text);
    (void)vokta::platform::parse_machine_profile_rows(text);
    if (const auto firewall = vokta::platform::parse_machine_firewall(text)) {
        const auto again = vokta::platform::parse_machine_firewall(vokta::platform::machine_firewall_text(*firewall));
        require(again.has_value(), "the written firewall does not read");
        require(*again == *firewall, "the written firewall reads back different");
    }
    if (const auto guid = vokta::platform::parse_guid(text)) {
        require(vokta::platform::parse_guid(vokta::platform::guid_text(*guid)) == guid, "a GUID changed");
    }
    const auto bar = text.find('|');
    if (bar != std::string_view::npos) {
        (void)vokta::platform::name_pattern_matches(text.substr(0, bar), text.substr(bar + 1));
    }
    return 0;
}
