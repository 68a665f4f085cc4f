// The app cursor stream from a published position to its arrival at the phone app double over
// the LAN on loopback: a first move after a quiet spell (sent at once, within 1 ms at p99), and
// under 1000 Hz motion the gaps between arrivals (8 ms ± 2 ms at p1/p99), the age of a position
// when it arrives (within 10 ms at p99) and how late the stream woke for its deadline (under
// 2 ms at p99). Figures are microseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "bench/sample_count.hpp"
#include "desktop/cursor_link/cursor_link.hpp"
#include "desktop/cursor_link/cursor_stream.hpp"
#include "desktop/cursor_link/fuzz/silent_app.hpp"
#include "desktop/serial_diag/cursor_path.hpp"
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

// Each position gets its own x, so an arrival names the publish it came from.
struct Published {
    std::map<std::uint16_t, Clock::time_point> at;
    double x = 1.0;
    void publish(cl::CursorSampleSlot& slot) {
        x = x >= 99.0 ? 1.0 : x + 0.01;
        slot.publish(x, 50.0);
        at.insert_or_assign(vokta::runtime_engine::pointer_cell::percent_to_hid(x), Clock::now());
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
            published.publish(rig.slot());
            const auto got = rig.double_app->wait_for<phone::CursorPacket>(1s, mark);
            if (!got) continue;
            const auto from = published.at.find(got->message.x);
            if (from != published.at.end()) latencies.push_back(micros(got->at - from->second));
        }
    }
    bench.counters["p50_us"] = percentile(latencies, 50);
    bench.counters["p99_us"] = percentile(latencies, 99);
    bench.counters["arrived"] = static_cast<double>(latencies.size());
}
BENCHMARK(BM_FirstMoveAfterQuiet)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ContinuousMotion1000Hz(benchmark::State& bench) {
    Rig rig;
    Published published;
    (void)vokta::serial_diag::reset();
    const auto span = std::chrono::milliseconds(vokta::bench::sample_count(3000));
    const auto mark = rig.double_app->received_count();
    for (auto _ : bench) {
        const auto end = Clock::now() + span;
        auto next = Clock::now();
        while (Clock::now() < end) {
            published.publish(rig.slot());
            next += 1ms;
            std::this_thread::sleep_until(next);
        }
    }
    std::this_thread::sleep_for(50ms);
    std::vector<double> gaps;
    std::vector<double> ages;
    std::optional<Clock::time_point> previous;
    for (const auto& packet : rig.double_app->received_of<phone::CursorPacket>(mark)) {
        if (previous) gaps.push_back(micros(packet.at - *previous));
        previous = packet.at;
        const auto from = published.at.find(packet.message.x);
        if (from != published.at.end()) ages.push_back(micros(packet.at - from->second));
    }
    bench.counters["gap_p1_us"] = percentile(gaps, 1);
    bench.counters["gap_p50_us"] = percentile(gaps, 50);
    bench.counters["gap_p99_us"] = percentile(gaps, 99);
    bench.counters["age_p50_us"] = percentile(ages, 50);
    bench.counters["age_p99_us"] = percentile(ages, 99);
    bench.counters["packets_per_s"] =
        static_cast<double>(gaps.size() + 1) / std::chrono::duration<double>(span).count();
    if (const auto late = vokta::serial_diag::duration_summary()) {
        bench.counters["late_p50_us"] = late->p50 * 1000.0;
        bench.counters["late_p99_us"] = late->p99 * 1000.0;
    }
}
BENCHMARK(BM_ContinuousMotion1000Hz)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
