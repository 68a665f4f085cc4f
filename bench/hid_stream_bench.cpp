// How long the web app waits to become the report stream's writer when another local process
// has opened silent connections first: from the real client's connect until its first report is
// in the worker's inbox. The silent ones either never send their handshake or send it and then
// no token; the stream must serve the writer without waiting out their token waits.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "bench/sample_count.hpp"
#include "bench/wait_until.hpp"
#include "desktop/usb/hid_session/queue_counters.hpp"
#include "desktop/usb/hid_session/worker_inbox.hpp"
#include "desktop/usb/hid_stream/report_stream.hpp"
#include "desktop/usb/hid_stream/stream_frame.hpp"
#include "desktop/usb/hid_stream/stream_test_client.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using vokta::hid_stream::testing::StreamClient;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// 100 samples a case: each opens 50 connections, and their ports wait out TIME_WAIT.
int stream_sample_count() {
    static const int count = vokta::bench::sample_count(100);
    return count;
}

// One stream for every sample, with the worker's inbox read here.
struct StreamBed {
    std::optional<vokta::hid_session::InboxReceiver> inbox;
    std::unique_ptr<vokta::hid_session::ReportStream> stream;
    std::uint16_t port = 0;

    StreamBed() {
        auto pair = vokta::hid_session::make_inbox({});
        inbox.emplace(std::move(pair.receiver));
        vokta::hid_session::StreamContext context;
        context.inbox = std::move(pair.sender);
        context.counters = std::make_shared<vokta::hid_session::HidQueueCounters>();
        context.session_active = std::make_shared<std::atomic<bool>>(false);
        auto opened = vokta::hid_stream::open_report_stream(std::move(context));
        if (!opened) throw std::runtime_error(opened.error());
        stream = std::move(*opened);
        const std::string& url = stream->endpoint().url;
        port = static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));
    }
    ~StreamBed() {
        stream->stop();
        (void)stream->join();
    }
    StreamBed(const StreamBed&) = delete;
    StreamBed& operator=(const StreamBed&) = delete;

    // Waits for one report to reach the inbox, yielding between looks: the wait is measured.
    bool report_arrived(benchmark::State& state) {
        std::vector<vokta::hid_session::WorkerMessage> messages;
        return vokta::bench::wait_until(
            state, vokta::bench::arrival_wait, "the writer's report did not reach the worker's inbox",
            [&] {
                (void)inbox->drain(messages);
                return !messages.empty();
            },
            std::chrono::microseconds::zero());
    }
};

// Ended from main, while everything its thread uses is still there.
std::unique_ptr<StreamBed>& current_stream_bed() {
    static std::unique_ptr<StreamBed> current;
    return current;
}

StreamBed& stream_bed() {
    std::unique_ptr<StreamBed>& current = current_stream_bed();
    if (!current) current = std::make_unique<StreamBed>();
    return *current;
}

// The connections another process holds open without a word.
struct SilentCrowd {
    net::io_context io;
    std::vector<tcp::socket> sockets;
    std::vector<std::unique_ptr<StreamClient>> clients;

    bool open(std::uint16_t port, std::size_t count, bool handshake) {
        for (std::size_t i = 0; i < count; ++i) {
            if (handshake) {
                clients.push_back(std::make_unique<StreamClient>());
                if (clients.back()->connect(port)) return false;
            } else {
                boost::system::error_code error;
                sockets.emplace_back(io).connect(tcp::endpoint(net::ip::address_v4::loopback(), port), error);
                if (error) return false;
            }
        }
        return true;
    }
};

double percentile(std::vector<double>& sorted, double q) {
    return sorted[static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1))];
}

// range(0): silent connections opened first; range(1): 1 when they finished their handshake.
void BM_WriterAcceptedPastSilentConnections(benchmark::State& state) {
    StreamBed& bed = stream_bed();
    const auto silent = static_cast<std::size_t>(state.range(0));
    const bool handshake = state.range(1) != 0;
    const std::string& token = bed.stream->endpoint().token;
    std::vector<std::uint8_t> report(vokta::hid_stream::frame_header_size + 8, 0);
    report[0] = vokta::hid_stream::frame_magic;
    report[1] = vokta::hid_stream::frame_version;
    report[2] = 1;
    report[3] = 8;
    std::vector<double> millis;
    millis.reserve(static_cast<std::size_t>(stream_sample_count()));
    for (auto _ : state) {
        SilentCrowd crowd;
        if (!crowd.open(bed.port, silent, handshake)) {
            state.SkipWithError("a silent connection was not taken");
            break;
        }
        StreamClient writer;
        const auto started = Clock::now();
        if (writer.connect(bed.port) || writer.send_text(token) || writer.send_binary(report)) {
            state.SkipWithError("the writer was not served");
            break;
        }
        if (!bed.report_arrived(state)) break;
        const auto accepted = Clock::now();
        millis.push_back(std::chrono::duration<double, std::milli>(accepted - started).count());
        state.SetIterationTime(millis.back() / 1e3);
        (void)writer.close();
    }
    if (millis.empty()) return;
    std::ranges::sort(millis);
    state.counters["p50_ms"] = percentile(millis, 0.5);
    state.counters["p99_ms"] = percentile(millis, 0.99);
    state.counters["max_ms"] = millis.back();
}
BENCHMARK(BM_WriterAcceptedPastSilentConnections)
    ->ArgNames({"silent", "handshake"})
    ->Args({0, 0})
    ->Args({50, 0})
    ->Args({50, 1})
    ->Iterations(stream_sample_count())
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    current_stream_bed().reset();
    benchmark::Shutdown();
    return vokta::bench::exit_status();
}
