// Reads arbitrary bytes as the bridge's text lines, whole and cut at every line feed, and checks
// what the serial link and the bridge exchanges rely on: a reply's values keep to their forms (a
// board id of twelve upper-case digits, a version of 1 to 32 visible characters, trimmed name
// parts without a bar, a known error code), white space around a line changes nothing, and the
// app-link acknowledgement is never taken for another reply.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "common/text.hpp"
#include "desktop/bridge/app_link/bridge_reply.hpp"
#include "desktop/bridge/app_link/link_commands.hpp"

namespace {

using namespace vokta::app_link;

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "bridge reply fuzz: %s\n", what);
        std::abort();
    }
}

bool is_trimmed(std::string_view text) { return vokta::common::trim(text) == text; }

void check_values(const BridgeReply& reply) {
    if (const auto* mac = std::get_if<bridge_reply::Mac>(&reply)) {
        require(mac->board_id.size() == 12 &&
                    std::all_of(mac->board_id.begin(), mac->board_id.end(),
                                [](char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F'); }),
                "a board id that is not twelve upper-case hexadecimal digits");
    } else if (const auto* name = std::get_if<bridge_reply::Name>(&reply)) {
        require(is_trimmed(name->manufacturer) && is_trimmed(name->product), "an untrimmed name part");
        require(name->manufacturer.find('|') == std::string::npos && name->product.find('|') == std::string::npos,
                "a name part holding the bar");
    } else if (const auto* version = std::get_if<bridge_reply::Version>(&reply)) {
        require(!version->text.empty() && version->text.size() <= max_bridge_version &&
                    std::all_of(version->text.begin(), version->text.end(),
                                [](char ch) { return ch >= '!' && ch <= '~'; }),
                "a version outside 1 to 32 visible characters");
    } else if (const auto* error = std::get_if<bridge_reply::Error>(&reply)) {
        const std::string_view codes[] = {esp32_name_invalid, esp32_profile_invalid, esp32_name_store_failed,
                                          esp32_profile_write_failed, esp32_name_write_failed};
        require(std::find(std::begin(codes), std::end(codes), error->code) != std::end(codes), "an unknown error code");
    }
}

void check_line(std::string_view line) {
    const BridgeReply reply = parse_bridge_reply(line);
    check_values(reply);
    require(parse_bridge_reply(" \t" + std::string(line) + "\r ") == reply, "white space around a line changed it");
    if (is_applink_ack(line)) {
        require(std::holds_alternative<bridge_reply::Other>(reply), "the app-link acknowledgement read as a reply");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    check_line(input);
    std::size_t start = 0;
    while (start <= input.size()) {
        const std::size_t end = std::min(input.find('\n', start), input.size());
        check_line(input.substr(start, end - start));
        start = end + 1;
    }
    return 0;
}
