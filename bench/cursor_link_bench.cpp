// What a datagram costs the cursor-link receive thread: one that the route gate refuses (the
// bridge route is selected and a LAN phone keeps sending) with the heap allocations made per
// datagram, which must stay at none, and a PING from the linked phone answered "OK".
#include <benchmark/benchmark.h>

#include <memory>
#include <string_view>

#include "bench/counting_new.hpp"
#include "desktop/cursor_link/cursor_link.hpp"
#include "desktop/cursor_link/fuzz/silent_app.hpp"
#include "desktop/cursor_link/receive_loop.hpp"

namespace {

namespace cl = vokta::cursor_link;
using vokta::bench::allocations;

// Sends nowhere; the benchmark measures the receive side.
class NullSocket final : public cl::LanSocket {
public:
    vokta::platform::Result<void> send_to(const cl::LanAddress&, std::span<const std::uint8_t>) override { return {}; }
};

using NoShell = vokta::cursor_link::fuzzing::SilentApp;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

const cl::LanAddress phone = cl::LanAddress::v4({192, 168, 1, 30}, 50123);

void BM_RouteGateRefusal(benchmark::State& state) {
    NoShell app;
    cl::CursorLink link(std::make_shared<cl::CursorLinkState>(), {});
    link.state().lock()->bridge_route_active = true;
    cl::DatagramHandler handler(link, std::make_shared<NullSocket>());
    const std::string_view datagram = "  DSTATE x 42 {\"rotation\":0,\"w\":1080,\"h\":2400}\r\n";
    handler.handle(app, bytes_of(datagram), phone);
    const auto allocated_before = allocations.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(handler.handle(app, bytes_of(datagram), phone));
    }
    state.counters["allocs_per_datagram"] = benchmark::Counter(
        static_cast<double>(allocations.load() - allocated_before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RouteGateRefusal);

void BM_PingFromTheLinkedPhone(benchmark::State& state) {
    NoShell app;
    cl::CursorLink link(std::make_shared<cl::CursorLinkState>(), {});
    const auto socket = std::make_shared<NullSocket>();
    {
        auto fields = link.state().lock();
        auto& peer = fields->peer.emplace();
        peer.reply_origin = cl::LanOrigin{phone, socket};
        peer.lan_clock = link.now();
    }
    cl::DatagramHandler handler(link, socket);
    for (auto _ : state) {
        benchmark::DoNotOptimize(handler.handle(app, bytes_of("PING"), phone));
    }
}
BENCHMARK(BM_PingFromTheLinkedPhone);

}  // namespace
