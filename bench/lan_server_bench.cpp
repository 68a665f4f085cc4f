// The LAN server under slow phones, on loopback: the ping's round trip while 200 connections
// trickle their heads and 16 upload bodies stall (p50/p99 in ms), and how soon the 17th request
// at once hears 503. Connections and threads stay bounded: the slow heads hold no thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench/sample_count.hpp"
#include "desktop/lan_services/lan_server.hpp"

namespace {

namespace asio = boost::asio;
namespace lan = vokta::lan_upload;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";

struct Connection {
    explicit Connection(asio::io_context& io, std::uint16_t port) : socket(io) {
        socket.connect({asio::ip::make_address_v4("127.0.0.1"), port});
    }
    void send(std::string_view bytes) { asio::write(socket, asio::buffer(bytes.data(), bytes.size())); }
    // The whole answer (the server closes after it).
    std::string answer() {
        std::string out;
        boost::system::error_code error;
        std::array<char, 4096> piece{};
        while (!error) {
            const std::size_t got = socket.read_some(asio::buffer(piece), error);
            out.append(piece.data(), got);
        }
        return out;
    }
    tcp::socket socket;
};

// Upload bodies that never finish the cloud step until released.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    void wait() {
        std::unique_lock lock(mutex);
        opened.wait(lock, [&] { return open; });
    }
    void release() {
        {
            const std::scoped_lock lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
};

struct Rig {
    Rig() {
        lan::ServerServices services;
        services.upload_basemap = [gate = gate](const std::string&, std::string_view, std::string_view,
                                                std::string_view) -> vokta::core::api::ApiResult<vokta::core::basemaps::BaseMapDetail> {
            gate->wait();
            return vokta::core::basemaps::BaseMapDetail{};
        };
        server = std::make_unique<lan::LanServer>(state, std::move(services));
        port = server->start(0, "127.0.0.1").value();
        state->add_token(lan::TokenKind::upload, std::string(kToken), Clock::now());
    }
    ~Rig() {
        gate->release();
        server->stop();
    }

    std::shared_ptr<lan::LanUploadState> state = std::make_shared<lan::LanUploadState>();
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::unique_ptr<lan::LanServer> server;
    std::uint16_t port = 0;
    asio::io_context io;
};

double percentile(std::vector<double> samples, double share) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    const auto at = static_cast<std::size_t>(share * static_cast<double>(samples.size() - 1));
    return samples[at];
}

std::string ping() { return "GET /api/ping?t=" + std::string(kToken) + " HTTP/1.1\r\nHost: x\r\n\r\n"; }

void BM_PingBesideSlowHeads(benchmark::State& state) {
    Rig rig;
    std::vector<std::unique_ptr<Connection>> slow;
    for (int i = 0; i < 200; ++i) {
        slow.push_back(std::make_unique<Connection>(rig.io, rig.port));
        slow.back()->send("GET / HTTP/1.1\r\nHost: ");
    }
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = Clock::now();
        Connection client(rig.io, rig.port);
        client.send(ping());
        benchmark::DoNotOptimize(client.answer());
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        // The slow heads move on by a byte now and then, as a slow phone's would.
        slow[ms.size() % slow.size()]->send("x");
    }
    state.counters["p50_ms"] = percentile(ms, 0.50);
    state.counters["p99_ms"] = percentile(ms, 0.99);
}
BENCHMARK(BM_PingBesideSlowHeads)->Iterations(vokta::bench::sample_count(2000))->UseRealTime();

void BM_SeventeenthRequestHearsBusy(benchmark::State& state) {
    Rig rig;
    std::vector<std::unique_ptr<Connection>> held;
    for (int i = 0; i < 16; ++i) {
        held.push_back(std::make_unique<Connection>(rig.io, rig.port));
        held.back()->send("POST /api/upload?t=" + std::string(kToken) + " HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\n\r\nx");
    }
    while (rig.server->active_requests() < 16) std::this_thread::yield();
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = Clock::now();
        Connection client(rig.io, rig.port);
        client.send(ping());
        const std::string answer = client.answer();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (answer.rfind("HTTP/1.1 503", 0) != 0) state.SkipWithError("the 17th was not refused");
    }
    state.counters["p50_ms"] = percentile(ms, 0.50);
    state.counters["p99_ms"] = percentile(ms, 0.99);
}
BENCHMARK(BM_SeventeenthRequestHearsBusy)->Iterations(vokta::bench::sample_count(500))->UseRealTime();

}  // namespace
