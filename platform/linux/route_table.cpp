#include "platform/linux/route_table.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

namespace vokta::platform::linux_backend {
namespace {

std::vector<std::string_view> columns(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        const std::size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
        if (at > start) out.push_back(line.substr(start, at - start));
    }
    return out;
}

std::optional<std::uint32_t> number(std::string_view text, int base) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

}  // namespace

std::vector<RouteEntry> parse_route_table(std::string_view text) {
    std::vector<RouteEntry> out;
    bool header = true;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (std::exchange(header, false)) continue;
        const auto cells = columns(line);
        if (cells.size() < 8) continue;
        const auto destination = number(cells[1], 16);
        const auto gateway = number(cells[2], 16);
        const auto flags = number(cells[3], 16);
        const auto metric = number(cells[6], 10);
        const auto mask = number(cells[7], 16);
        if (!destination || !gateway || !flags || !metric || !mask) continue;
        out.push_back(RouteEntry{std::string(cells[0]), *destination, *gateway, *flags, *metric, *mask});
    }
    return out;
}

InterfaceRouting interface_routing(const std::vector<RouteEntry>& routes, std::string_view interface_name) {
    InterfaceRouting out;
    std::optional<std::uint32_t> default_metric;
    std::optional<std::uint32_t> smallest;
    for (const RouteEntry& route : routes) {
        if (route.interface_name != interface_name || (route.flags & route_flag_up) == 0) continue;
        if ((route.flags & route_flag_gateway) != 0) out.has_gateway = true;
        if (route.destination == 0 && route.mask == 0) {
            default_metric = std::min(default_metric.value_or(route.metric), route.metric);
        }
        smallest = std::min(smallest.value_or(route.metric), route.metric);
    }
    out.metric = default_metric.value_or(smallest.value_or(0));
    return out;
}

}  // namespace vokta::platform::linux_backend
