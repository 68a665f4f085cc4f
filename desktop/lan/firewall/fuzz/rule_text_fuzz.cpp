// Feeds arbitrary text to the parsers of a firewall rule's condition texts, checking that every
// port range is ordered, that an address entry keeps a piece of the text, and that the rule's JSON
// text (of a valid UTF-8 input) reads back as JSON and is already in canonical form.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/utf8.hpp"
#include "desktop/lan/firewall/firewall_snapshot.hpp"

namespace {

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "firewall rule text fuzz: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vokta::firewall;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    FirewallRule rule;
    rule.local_ports = parse_ports(text);
    for (const PortRange& range : rule.local_ports.ports) require(range.lo <= range.hi, "a range out of order");
    rule.local_addresses = parse_local_addresses(text);
    rule.remote_addresses = parse_remote_addresses(text);
    for (const AddrSpec& entry : rule.remote_addresses.entries) {
        require(text.find(entry.text) != std::string_view::npos, "an address entry not taken from the text");
        if (entry.kind == AddrKind::Cidr) require(entry.prefix <= 32, "a prefix above 32");
    }
    rule.interface_types = parse_interface_types(text);
    rule.name = std::string(text);
    std::string written;
    append_rule_json(written, rule);
    if (vokta::common::is_valid_utf8(text)) {
        const auto read = vokta::json::parse(written);
        require(read.has_value(), "a rule's text that is no JSON");
        require(vokta::json::to_string(*read) == written, "a rule's text out of canonical form");
    }
    return 0;
}
