// What publishing a finger-trail frame costs the engine thread: with no client it is one atomic
// load; with a client streaming it takes the mailbox's short lock and wakes the sender.
#include <benchmark/benchmark.h>

#include <thread>

#include "bench/wait_until.hpp"
#include "desktop/diagnostics/trail_stream/testing/trail_client.hpp"
#include "desktop/diagnostics/trail_stream/trail_server.hpp"

namespace {

namespace trail_stream = vokta::trail_stream;

trail_stream::TrailFrame frame() {
    trail_stream::TrailFrame f;
    f.cursor = std::pair{50.0, 50.0};
    f.fingers[0] = {10.0, true, 20.0};
    f.timestamp_ms = 1.0;
    return f;
}

void BM_PublishWithoutAClient(benchmark::State& state) {
    auto stream = trail_stream::TrailStream::create();
    const auto f = frame();
    for (auto _ : state) {
        stream->publish(f);
    }
}
BENCHMARK(BM_PublishWithoutAClient);

void BM_PublishWhileAClientStreams(benchmark::State& state) {
    auto stream = trail_stream::TrailStream::create();
    const auto endpoint = stream->endpoint({});
    if (!endpoint) {
        state.SkipWithError(endpoint.error().c_str());
        return;
    }
    trail_stream::testing::TrailClient client;
    if (client.connect(endpoint->url) || client.send_text(endpoint->token)) {
        state.SkipWithError("trail client could not connect");
        return;
    }
    if (!vokta::bench::wait_until(state, vokta::bench::arrival_wait,
                                  "the trail stream did not start serving the client",
                                  [&] { return stream->active(); })) {
        return;
    }
    std::atomic<bool> reading{true};
    std::thread reader([&] {
        while (reading.load() && !client.read(std::chrono::seconds(2)).error) {
        }
    });
    const auto f = frame();
    for (auto _ : state) {
        stream->publish(f);
    }
    reading = false;
    reader.join();
}
BENCHMARK(BM_PublishWhileAClientStreams);

}  // namespace
