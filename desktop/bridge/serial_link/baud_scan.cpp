#include "desktop/bridge/serial_link/baud_scan.hpp"

#include <algorithm>
#include <variant>

#include "common/json/describe.hpp"
#include "common/text.hpp"
#include "desktop/bridge/app_link/bridge_reply.hpp"
#include "desktop/bridge/app_link/link_commands.hpp"
#include "desktop/bridge/serial_link/uplink_demux.hpp"

namespace vokta::serial_link {

namespace {

void count_line(BaudProbe& probe, const std::string& line) {
    ++probe.lines;
    if (!std::holds_alternative<app_link::bridge_reply::Other>(app_link::parse_bridge_reply(line))) {
        ++probe.firmware_lines;
    }
    const auto trimmed = common::trim(line);
    if (trimmed.empty() || probe.sample.size() >= scan_sample_limit) {
        return;
    }
    auto quoted = json::quoted(trimmed);
    if (std::ranges::find(probe.sample, quoted) == probe.sample.end()) {
        probe.sample.push_back(std::move(quoted));
    }
}

}  // namespace

BaudProbe probe_baud(const LinkEnvironment& environment, std::string_view port, std::uint32_t baud) {
    BaudProbe probe;
    probe.baud = baud;
    const auto listed = listed_port(environment, port);
    if (!listed) {
        probe.error = "no such serial port";
        return probe;
    }
    auto opened = environment.open_port(*listed, baud);
    if (!opened) {
        probe.error = opened.error().text;
        return probe;
    }
    probe.opened = true;
    auto& serial = **opened;
    (void)serial.set_dtr(false);
    (void)serial.set_rts(false);
    const auto ping = app_link::ping_command();
    (void)serial.write(ping, scan_read_timeout);

    std::vector<std::uint8_t> head;
    UplinkDemux demux;
    std::array<std::uint8_t, 1024> buffer{};
    const auto& clock = *environment.clock;
    const auto deadline = clock.now() + scan_listen_time;
    while (clock.now() < deadline) {
        const auto read = serial.read(buffer, scan_read_timeout);
        if (!read) {
            probe.error = read.error().text;
            break;
        }
        if (*read == 0) {
            continue;
        }
        const std::span received(buffer.data(), *read);
        probe.bytes += received.size();
        const auto room = scan_head_limit - std::min(scan_head_limit, head.size());
        head.insert(head.end(), received.begin(),
                    received.begin() + static_cast<std::ptrdiff_t>(std::min(room, received.size())));
        demux.push(received, clock.now());
        while (auto item = demux.pop()) {
            if (const auto* line = std::get_if<std::string>(&*item)) {
                count_line(probe, *line);
            }
        }
    }
    probe.head_hex = hex_text(head);
    probe.head_ascii = ascii_text(head);
    return probe;
}

std::vector<BaudProbe> baud_scan(const LinkEnvironment& environment, std::string_view port) {
    std::vector<BaudProbe> probes;
    for (const auto baud : scan_bauds) {
        probes.push_back(probe_baud(environment, port, baud));
    }
    return probes;
}

}  // namespace vokta::serial_link
