// Feeds arbitrary output to the readers of pnputil /add-driver's standard output and checks
// that a published name it finds is an "oem…inf" piece of one line of that output.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "driver-helper/bind.hpp"

namespace {

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "add-driver output fuzz: %s\n", what);
        std::abort();
    }
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vokta::driver_helper;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto name = bind::parse_published_name(text);
    if (name) {
        const std::string folded = lowered(*name);
        require(folded.starts_with("oem") && folded.ends_with(".inf"), "a name that is not oem…inf");
        require(text.find(*name) != std::string_view::npos, "a name not in the output");
        require(name->find('\n') == std::string::npos && name->find(' ') == std::string::npos, "a name across space");
    }
    const std::string id = "USB\\VID_18D1&PID_4EE7&MI_00\\6&2C9E3F1&0&0000";
    require(!bind::stdout_reports_device(text, id) || name, "a device report without a published name");
    const std::string dump = bind::hex_dump(text);
    require(dump.size() == (size > 4096 ? 8195 : 2 * size), "a dump of the wrong length");
    return 0;
}
