// The app cursor stream from a published position to its arrival at the phone app double over
// the LAN on loopback: a first move after a quiet spell (sent at once, within 1 ms at p99), and
// under 1000 Hz motion the gaps between arrivals (8 ms ± 2 ms at p1/p99), the age of a position
// when it arrives (within 10 ms at p99) and how late the stream woke for its deadline (under
// 2 ms at p99). Through the bridge firmware double on a pseudo-terminal the same figures at 60
// per second: gaps 16.7 ms ± 4.2 ms, age within 20.8 ms, lateness under 4.2 ms. Figures are
// microseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "bench/sample_count.hpp"
#include "bench/wait_until.hpp"
#include "desktop/bridge/serial_diag/cursor_path.hpp"
#include "desktop/bridge/serial_link/app_link_transport.hpp"
#include "desktop/bridge/serial_link/testing/bridge_on_pty.hpp"
#include "desktop/cursor_link/bridge_attachment.hpp"
#include "desktop/cursor_link/cursor_link.hpp"
#include "desktop/cursor_link/cursor_stream.hpp"
#include "desktop/cursor_link/fuzz/silent_app.hpp"
#include "platform/environment.hpp"
#include "testing/fake_clock.hpp"
#include "testing/phone_app/phone_app.hpp"

namespace {

namespace cl = vokta::cursor_link;
namespace phone = vokta::testing::phone_app;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p / 100.0 * static_cast<double>(values.size() - 1));
    return values[at];
}

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// A started cursor link whose phone is the double on loopback. The link's own clock stands
// still, so the phone never times out while the benchmark runs.
struct Rig {
    vokta::testing::FakeMonotonicClock link_clock{Clock::time_point{} + 1000s};
    vokta::cursor_link::fuzzing::SilentApp app;
    std::shared_ptr<cl::CursorLinkState> state = std::make_shared<cl::CursorLinkState>(
        std::make_shared<cl::CursorSampleSlot>());
    std::unique_ptr<cl::CursorLink> link;
    std::unique_ptr<phone::PhoneApp> double_app;

    Rig() {
        cl::LinkServices services;
        services.clock = &link_clock;
        link = std::make_unique<cl::CursorLink>(state, std::move(services));
        const vokta::platform::ScopedEnvironment environment(std::make_shared<vokta::platform::MapEnvironment>(
            vokta::platform::MapEnvironment{{"VOKTA_CURSOR_PORT", "0"}}));
        const auto port = link->start_udp(app);
        if (!port) throw std::runtime_error(port.error());
        phone::PhoneAppOptions options{.desktop_port = *port};
        options.profile.keepalive = std::nullopt;
        double_app = std::make_unique<phone::PhoneApp>(options);
        {
            auto fields = state->lock();
            auto& peer = fields->peer.emplace();
            peer.reply_origin = cl::LanOrigin{cl::LanAddress::v4({127, 0, 0, 1}, double_app->port()), fields->socket};
            peer.lan_clock = link_clock.now();
        }
        state->wake_stream();
        cl::cursor_stream::start(*state);
    }
    ~Rig() {
        cl::cursor_stream::shut_down(*state);
        link->stop_receiving();
    }
    cl::CursorSampleSlot& slot() { return *state->sample_slot(); }
};

// Each position gets its own x, so an arrival names the publish it came from. Its time is taken
// before the publish: the stream may send it before the publishing thread runs again.
struct Published {
    std::map<std::uint16_t, Clock::time_point> at;
    double x = 1.0;
    std::uint16_t last = 0;  // the newest position's x as the packets carry it
    std::uint16_t publish(cl::CursorSampleSlot& slot) {
        x = x >= 99.0 ? 1.0 : x + 0.01;
        last = vokta::runtime_engine::pointer_cell::percent_to_hid(x);
        const auto now = Clock::now();
        slot.publish(x, 50.0);
        at.insert_or_assign(last, now);
        return last;
    }
};

void BM_FirstMoveAfterQuiet(benchmark::State& bench) {
    Rig rig;
    Published published;
    std::vector<double> latencies;
    const int moves = vokta::bench::sample_count(200);
    for (auto _ : bench) {
        for (int i = 0; i < moves; ++i) {
            std::this_thread::sleep_for(30ms);
            const auto mark = rig.double_app->received_count();
            const std::uint16_t x = published.publish(rig.slot());
            const auto got = rig.double_app->wait_for<phone::CursorPacket>(
                vokta::bench::arrival_wait, [x](const phone::CursorPacket& packet) { return packet.x == x; }, mark);
            if (!got) {
                vokta::bench::missed_deadline(bench,
                                              "the cursor packet of a move after a quiet spell did not reach the phone",
                                              vokta::bench::arrival_wait);
                break;
            }
            latencies.push_back(micros(got->at - published.at.at(x)));
        }
    }
    bench.counters["p50_us"] = percentile(latencies, 50);
    bench.counters["p99_us"] = percentile(latencies, 99);
    bench.counters["arrived"] = static_cast<double>(latencies.size());
}
BENCHMARK(BM_FirstMoveAfterQuiet)->Iterations(1)->Unit(benchmark::kMillisecond);

// One cursor packet as it arrived: when, and its x.
struct Arrived {
    Clock::time_point at;
    std::uint16_t x = 0;
};

// Moves the pointer every millisecond for the benchmark's span, then waits until `arrived` finds
// the packet of the last position; the span, none when that packet did not come.
std::optional<std::chrono::milliseconds> move_at_1000hz(benchmark::State& bench, cl::CursorSampleSlot& slot,
                                                        Published& published,
                                                        const std::function<bool(std::uint16_t x)>& arrived) {
    const auto span = std::chrono::milliseconds(vokta::bench::sample_count(3000));
    for (auto _ : bench) {
        const auto end = Clock::now() + span;
        auto next = Clock::now();
        while (Clock::now() < end) {
            published.publish(slot);
            next += 1ms;
            std::this_thread::sleep_until(next);
        }
    }
    if (!vokta::bench::wait_until(
            bench, vokta::bench::arrival_wait, "the cursor packet of the last move did not reach the phone",
            [&] { return arrived(published.last); }, 1ms)) {
        return std::nullopt;
    }
    return span;
}

void report_motion(benchmark::State& bench, const std::vector<Arrived>& arrived, const Published& published,
                   std::chrono::milliseconds span) {
    std::vector<double> gaps;
    std::vector<double> ages;
    std::optional<Clock::time_point> previous;
    for (const auto& packet : arrived) {
        if (previous) gaps.push_back(micros(packet.at - *previous));
        previous = packet.at;
        const auto from = published.at.find(packet.x);
        if (from != published.at.end()) ages.push_back(micros(packet.at - from->second));
    }
    bench.counters["gap_p1_us"] = percentile(gaps, 1);
    bench.counters["gap_p50_us"] = percentile(gaps, 50);
    bench.counters["gap_p99_us"] = percentile(gaps, 99);
    bench.counters["age_p50_us"] = percentile(ages, 50);
    bench.counters["age_p99_us"] = percentile(ages, 99);
    bench.counters["packets_per_s"] = static_cast<double>(gaps.size() + 1) /
                                      std::chrono::duration<double>(span).count();
    if (const auto late = vokta::serial_diag::duration_summary()) {
        bench.counters["late_p50_us"] = late->p50 * 1000.0;
        bench.counters["late_p99_us"] = late->p99 * 1000.0;
    }
}

void BM_ContinuousMotion1000Hz(benchmark::State& bench) {
    Rig rig;
    Published published;
    (void)vokta::serial_diag::reset();
    const auto mark = rig.double_app->received_count();
    const auto span = move_at_1000hz(bench, rig.slot(), published, [&](std::uint16_t x) {
        return std::ranges::any_of(rig.double_app->received_of<phone::CursorPacket>(mark),
                                   [x](const auto& packet) { return packet.message.x == x; });
    });
    if (!span) return;
    std::vector<Arrived> arrived;
    for (const auto& packet : rig.double_app->received_of<phone::CursorPacket>(mark)) {
        arrived.push_back({packet.at, packet.message.x});
    }
    report_motion(bench, arrived, published, *span);
}
BENCHMARK(BM_ContinuousMotion1000Hz)->Iterations(1)->Unit(benchmark::kMillisecond);

// The x of a cursor frame that shows the cursor, as the firmware double read it.
std::optional<std::uint16_t> shown_x(const vokta::testing::bridge_firmware::Envelope& envelope) {
    const auto frame = vokta::testing::bridge_firmware::decode_frame(envelope.payload);
    if (envelope.kind != 0x21 || !frame || frame->payload.size() != 8 || frame->payload[1] != 0x01) return std::nullopt;
    return static_cast<std::uint16_t>(frame->payload[4] | (frame->payload[5] << 8));
}

// The phone reached through the bridge: the packets as the firmware double read them off its
// pseudo-terminal.
void BM_ContinuousMotion1000HzThroughBridge(benchmark::State& bench) {
    namespace fw = vokta::testing::bridge_firmware;
    fw::BridgeFirmware firmware;
    const auto registry = vokta::serial_link::testing::registry_for(firmware);
    auto serial = vokta::serial_link::testing::answered_link(*registry, firmware);
    if (!serial || !vokta::serial_link::arm_applink(**serial, 1500ms)) {
        bench.SkipWithError("the bridge firmware double did not answer");
        return;
    }
    vokta::testing::FakeMonotonicClock link_clock{Clock::time_point{} + 1000s};
    const auto state = std::make_shared<cl::CursorLinkState>(std::make_shared<cl::CursorSampleSlot>());
    auto sender = vokta::framed_bulk::new_sender(std::make_shared<vokta::serial_link::SerialAppLinkTransport>(*serial),
                                                 vokta::app_link::DataRoute::Esp32Usb, 247);
    {
        auto fields = state->lock();
        fields->bridge_route_active = true;
        auto& peer = fields->peer.emplace();
        peer.bridge_clock = link_clock.now();
        peer.bridge_flag = true;
    }
    cl::attach_usb_link(*state, 1, sender);
    cl::cursor_stream::start(*state);
    Published published;
    (void)vokta::serial_diag::reset();
    const std::size_t mark = firmware.envelope_count();
    const auto span = move_at_1000hz(bench, *state->sample_slot(), published, [&](std::uint16_t x) {
        const auto envelopes = firmware.envelopes();
        return std::any_of(envelopes.begin() + static_cast<std::ptrdiff_t>(mark), envelopes.end(),
                           [x](const fw::Envelope& envelope) { return shown_x(envelope) == x; });
    });
    cl::cursor_stream::shut_down(*state);
    if (span) {
        const auto envelopes = firmware.envelopes();
        const auto arrivals = firmware.envelope_arrivals();
        std::vector<Arrived> arrived;
        for (std::size_t i = mark; i < envelopes.size() && i < arrivals.size(); ++i) {
            if (const auto x = shown_x(envelopes[i])) arrived.push_back({arrivals[i], *x});
        }
        report_motion(bench, arrived, published, *span);
    }
    cl::detach_usb_link(*state, 1);
    sender.reset();
    vokta::serial_link::close_active(*registry);
}
BENCHMARK(BM_ContinuousMotion1000HzThroughBridge)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
