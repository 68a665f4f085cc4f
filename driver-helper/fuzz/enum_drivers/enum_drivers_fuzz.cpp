// Feeds arbitrary text to the parser of pnputil's /enum-drivers listing and checks what it
// answers: only published names of the oemN.inf form, the product mark as its rule gives it,
// and the same entries whether lines end in CR LF or LF.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "driver-helper/driver_store.hpp"

namespace {

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "enum drivers fuzz: %s\n", what);
        std::abort();
    }
}

std::string without_carriage_returns(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out.push_back(text[i]);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    using namespace vokta::driver_helper;
    const auto entries = bind::parse_enum_drivers(text);
    for (const TempDriverEntry& entry : entries) {
        require(bind::is_published_name(entry.published_name), "an entry without a published name");
        require(entry.is_vokta == bind::is_vokta(entry.original_name, entry.provider_name, entry.signer_name),
                "the product mark does not follow its rule");
    }
    const auto unix_lines = bind::parse_enum_drivers(without_carriage_returns(text));
    require(unix_lines.size() == entries.size(), "CR LF and LF lines give different entries");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        require(unix_lines[i].published_name == entries[i].published_name &&
                    unix_lines[i].signer_name == entries[i].signer_name,
                "CR LF and LF lines give different values");
    }
    return 0;
}
