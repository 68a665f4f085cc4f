// Touch moves over the bridge's serial link as the HID session's worker paces them: a session on
// transport "serial" to the bridge firmware on a pseudo-terminal, fed moves faster than its pace,
// with the intervals between the move envelopes as the firmware reads them. At the link's full
// touch-move rate (500 a second, 2 ms) and at the load clamp's 250 (4 ms); counters give the
// median and 99th percentile interval, the worst one, and how many intervals were taken.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/sample_count.hpp"
#include "bench/wait_until.hpp"
#include "desktop/bridge/serial_link/testing/bridge_on_pty.hpp"
#include "desktop/usb/hid_session/hid_session_state.hpp"
#include "desktop/usb/hid_session/serial_opener.hpp"
#include "hid/hid_report.hpp"
#include "testing/bridge_firmware/bridge_firmware.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace firmware_double = vokta::testing::bridge_firmware;
namespace hid_session = vokta::hid_session;
namespace serial_link = vokta::serial_link;

// A new move is offered this often, well inside either pace, so the worker always has one due.
constexpr auto offer_every = 250us;

struct Bed {
    firmware_double::BridgeFirmware firmware;
    std::shared_ptr<serial_link::BridgeLinkRegistry> links;
    std::shared_ptr<serial_link::SerialLink> link;
    std::shared_ptr<hid_session::HidSessionState> session;

    Bed() {
        links = vokta::serial_link::testing::registry_for(firmware);
        auto opened = vokta::serial_link::testing::answered_link(*links, firmware);
        if (!opened) throw std::runtime_error(opened.error());
        link = *opened;
        hid_session::SessionServices services;
        services.open_serial = hid_session::serial_opener(links);
        session = std::make_shared<hid_session::HidSessionState>(std::move(services));
        hid_session::HidSessionStartArgs args;
        args.devices = {vokta::hid::HidDeviceKind::Touch};
        args.transport = hid_session::TransportChoice{hid_session::TransportKind::serial, firmware.port_path()};
        if (auto started = session->start_session(args); !started) throw std::runtime_error(started.error());
    }
    ~Bed() { session->stop_command(); }

    void send_touch(bool down, double x) const {
        const auto report = vokta::hid::touch_report(down, 0, x, 50, down ? 1 : 0);
        (void)session->send_direct(hid_session::touch_report_kind, {report.begin(), report.end()});
    }
    [[nodiscard]] std::size_t received() const { return firmware.envelope_count(); }
    // The newest touch report the firmware read lifts the contact.
    [[nodiscard]] bool lifted() const {
        const auto reports = firmware.hid_reports();
        return !reports.empty() && reports.back().report[0] == 0;
    }
};

Bed& bed() {
    static Bed instance;
    return instance;
}

double percentile(std::vector<double> sorted, std::size_t percent) {
    return sorted[std::min(sorted.size() - 1, sorted.size() * percent / 100)];
}

// A touch-down, `wanted` + 1 moves as the firmware reads them, and the lift; false when one of
// them did not come.
bool touch_and_move(benchmark::State& state, Bed& b, std::uint32_t rate, std::size_t wanted,
                    std::vector<double>& intervals_us) {
    b.link->state->touch_cadence_hz.store(rate);
    const std::size_t before_down = b.received();
    b.send_touch(true, 10);
    if (!vokta::bench::wait_until(state, vokta::bench::arrival_wait, "the touch-down did not reach the bridge firmware",
                                  [&] { return b.received() > before_down; })) {
        return false;
    }
    const std::size_t first_move = b.received();
    const auto started = Clock::now();
    // Moves keep coming until the firmware has one more than the intervals wanted: at the pace,
    // (wanted + 1) / rate seconds, given four times that and the usual wait on top.
    const auto paced = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::duration<double>(static_cast<double>(wanted + 1) / static_cast<double>(rate)));
    const vokta::bench::Deadline moves_due(vokta::bench::arrival_wait + 4 * paced);
    for (std::size_t i = 0; b.received() < first_move + wanted + 1; ++i) {
        if (moves_due.passed()) {
            vokta::bench::missed_deadline(state,
                                          "the bridge firmware read " + std::to_string(b.received() - first_move) +
                                              " of the " + std::to_string(wanted + 1) + " touch moves",
                                          moves_due.within());
            return false;
        }
        b.send_touch(true, 10 + static_cast<double>(i % 8000) / 100);
        std::this_thread::sleep_for(offer_every);
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
    const auto arrivals = b.firmware.envelope_arrivals();
    for (std::size_t i = first_move + 1; i <= first_move + wanted; ++i) {
        intervals_us.push_back(std::chrono::duration<double, std::micro>(arrivals[i] - arrivals[i - 1]).count());
    }
    // The lift goes out after whatever moves were still queued.
    b.send_touch(false, 10);
    return vokta::bench::wait_until(
        state, vokta::bench::arrival_wait, "the lift did not reach the bridge firmware", [&] { return b.lifted(); },
        1ms);
}

// Arg: the link's touch-move rate in reports a second.
void BM_TouchMoveCadence(benchmark::State& state) {
    Bed& b = bed();
    const auto rate = static_cast<std::uint32_t>(state.range(0));
    const auto wanted = static_cast<std::size_t>(vokta::bench::sample_count(2000));
    std::vector<double> intervals_us;
    for (auto _ : state) {
        if (!touch_and_move(state, b, rate, wanted, intervals_us)) break;
    }
    if (intervals_us.empty()) return;
    std::sort(intervals_us.begin(), intervals_us.end());
    state.counters["intervals"] = static_cast<double>(intervals_us.size());
    state.counters["p50_us"] = percentile(intervals_us, 50);
    state.counters["p99_us"] = percentile(intervals_us, 99);
    state.counters["max_us"] = intervals_us.back();
}
BENCHMARK(BM_TouchMoveCadence)->Arg(500)->Arg(250)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
