// The LAN server under slow phones, on loopback: the ping's round trip while 200 connections from
// 13 other addresses trickle their heads (the server keeps 64 of them; p50/p99 in ms), how soon
// the 17th request at once hears 503 beside 16 stalled bodies and those slow heads, and, under
// such a load (63 slow heads, so that none is put out before its time), when each time-out closes
// its connections, how many threads the process runs and how much its memory grows; and the
// phone's page and upload beside peers that hold 1,100 idle connections and 20 trickled reports
// (p99 in ms, answers other than 200, descriptors the server holds).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/sample_count.hpp"
#include "bench/wait_until.hpp"
#include "desktop/lan/services/lan_server.hpp"
#include "platform/open_files.hpp"

namespace {

namespace asio = boost::asio;
namespace lan = vokta::lan_upload;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";

// Any address of 127/8 reaches the server; the phone is 127.0.0.1, the slow peers others.
struct Connection {
    explicit Connection(asio::io_context& io, std::uint16_t port, const std::string& source = "127.0.0.1")
        : socket(io) {
        socket.open(tcp::v4());
        socket.bind({asio::ip::make_address_v4(source), 0});
        socket.connect({asio::ip::make_address_v4("127.0.0.1"), port});
    }
    void send(std::string_view bytes) { asio::write(socket, asio::buffer(bytes.data(), bytes.size())); }
    // For a slow phone whose connection the server may have closed at its head time-out.
    bool trickle(std::string_view bytes) {
        boost::system::error_code error;
        asio::write(socket, asio::buffer(bytes.data(), bytes.size()), error);
        return !error;
    }
    // The whole answer (the server closes after it); none when it has not ended within `within`.
    // The socket is read without blocking, so a server that goes quiet cannot hold the reader.
    std::optional<std::string> answer(std::chrono::milliseconds within = vokta::bench::arrival_wait) {
        const vokta::bench::Deadline deadline(within);
        socket.non_blocking(true);
        std::string out;
        std::array<char, 4096> piece{};
        while (true) {
            boost::system::error_code error;
            const std::size_t got = socket.read_some(asio::buffer(piece), error);
            if (!error) {
                out.append(piece.data(), got);
            } else if (error == asio::error::would_block || error == asio::error::try_again) {
                if (deadline.passed()) return std::nullopt;
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            } else if (error != asio::error::interrupted) {
                return out;  // closed, or reset
            }
        }
    }
    tcp::socket socket;
};

// Upload bodies that never finish the cloud step until released.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int> held{0};  // uploads inside the cloud step, each holding an upload turn
    void wait() {
        ++held;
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
    explicit Rig(lan::ServerLimits limits = {}) {
        lan::ServerServices services;
        services.upload_basemap =
            [gate = gate](const std::string&, std::string_view, std::string_view,
                          std::string_view) -> vokta::core::api::ApiResult<vokta::core::basemaps::BaseMapDetail> {
            gate->wait();
            return vokta::core::basemaps::BaseMapDetail{};
        };
        server = std::make_unique<lan::LanServer>(state, std::move(services), limits);
        port = server->start(0, "127.0.0.1").value();
        state->add_token(lan::TokenKind::upload, std::string(kToken), Clock::now());
        state->add_token(lan::TokenKind::ios_check, std::string(kToken), Clock::now());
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

// The address of the i-th slow head: sixteen to each address from 127.0.0.2, the most the server
// keeps for one.
std::string slow_source(int i) { return "127.0.0." + std::to_string(2 + i / 16); }
// The i-th stalled body's: eight to each address from 127.0.0.30.
std::string stalled_source(int i) { return "127.0.0." + std::to_string(30 + i / 8); }

void BM_PingBesideSlowHeads(benchmark::State& state) {
    Rig rig;
    std::vector<std::unique_ptr<Connection>> slow;
    for (int i = 0; i < 200; ++i) {
        slow.push_back(std::make_unique<Connection>(rig.io, rig.port, slow_source(i)));
        slow.back()->send("GET / HTTP/1.1\r\nHost: ");
    }
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = Clock::now();
        Connection client(rig.io, rig.port);
        client.send(ping());
        const auto answer = client.answer();
        const auto answered = Clock::now();
        if (!answer) {
            vokta::bench::missed_deadline(state, "the ping got no whole answer", vokta::bench::arrival_wait);
            break;
        }
        benchmark::DoNotOptimize(answer->data());
        ms.push_back(std::chrono::duration<double, std::milli>(answered - start).count());
        // The slow heads move on by a byte now and then, as a slow phone's would; one the server
        // closed is replaced, so that 200 stay open on the peers' side.
        const std::size_t at = ms.size() % slow.size();
        auto& next = slow[at];
        if (!next->trickle("x")) {
            next = std::make_unique<Connection>(rig.io, rig.port, slow_source(static_cast<int>(at)));
            next->send("GET / HTTP/1.1\r\nHost: ");
        }
    }
    state.counters["p50_ms"] = percentile(ms, 0.50);
    state.counters["p99_ms"] = percentile(ms, 0.99);
}
BENCHMARK(BM_PingBesideSlowHeads)->Iterations(vokta::bench::sample_count(2000))->UseRealTime();

// A paired report body that stops after its first bytes: it holds a request thread until the
// body's idle time-out.
const std::string kStalledBody = "POST /api/ios-check?t=" + std::string(kToken) +
                                 " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: "
                                 "100\r\n\r\n{\"kind\"";

void BM_SeventeenthRequestHearsBusy(benchmark::State& state) {
    Rig rig;
    std::vector<std::unique_ptr<Connection>> slow;
    for (int i = 0; i < 200; ++i) {
        slow.push_back(std::make_unique<Connection>(rig.io, rig.port, slow_source(i)));
        slow.back()->send("GET / HTTP/1.1\r\nHost: ");
    }
    std::vector<std::unique_ptr<Connection>> held;
    for (int i = 0; i < 16; ++i) {
        held.push_back(std::make_unique<Connection>(rig.io, rig.port, stalled_source(i)));
        held.back()->send(kStalledBody);
    }
    if (!vokta::bench::wait_until(state, vokta::bench::arrival_wait,
                                  "the server did not take the 16 stalled bodies as its requests",
                                  [&] { return rig.server->active_requests() >= 16; })) {
        return;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = Clock::now();
        Connection client(rig.io, rig.port);
        client.send(ping());
        const auto answer = client.answer();
        const auto answered = Clock::now();
        if (!answer) {
            vokta::bench::missed_deadline(state, "the 17th request got no whole answer", vokta::bench::arrival_wait);
            break;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(answered - start).count());
        if (answer->rfind("HTTP/1.1 503", 0) != 0) {
            state.SkipWithError("the 17th was not refused");
            break;
        }
    }
    state.counters["p50_ms"] = percentile(ms, 0.50);
    state.counters["p99_ms"] = percentile(ms, 0.99);
}
BENCHMARK(BM_SeventeenthRequestHearsBusy)->Iterations(vokta::bench::sample_count(500))->UseRealTime();

// A field of /proc/self/status ("Threads", "VmRSS" in KiB).
long process_status(std::string_view field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return -1;
}

// When the server closed each connection, watched on one thread of its own.
class CloseWatch {
public:
    CloseWatch(asio::io_context& io, std::vector<std::unique_ptr<Connection>>& connections) : io_(io) {
        for (auto& connection : connections) {
            auto piece = std::make_shared<std::array<char, 512>>();
            auto next = std::make_shared<std::function<void()>>();
            *next = [this, socket = &connection->socket, piece, next] {
                socket->async_read_some(asio::buffer(*piece),
                                        [this, socket, piece, next](boost::system::error_code error, std::size_t) {
                                            if (!error) return (*next)();
                                            boost::system::error_code ignored;
                                            socket->close(ignored);
                                            const std::scoped_lock lock(mutex_);
                                            closed_.push_back(Clock::now());
                                            *next = nullptr;  // the handler's own copy keeps it alive until it returns
                                        });
            };
            (*next)();
        }
    }
    // False when fewer than `count` were closed by `deadline`.
    bool run_until_all(std::size_t count, const vokta::bench::Deadline& deadline) {
        while (true) {
            io_.run_for(std::chrono::milliseconds(50));
            if (closed_count() >= count) return true;
            if (deadline.passed()) return false;
        }
    }
    std::size_t closed_count() {
        const std::scoped_lock lock(mutex_);
        return closed_.size();
    }
    std::vector<Clock::time_point> closed() {
        const std::scoped_lock lock(mutex_);
        return closed_;
    }

private:
    asio::io_context& io_;
    std::mutex mutex_;
    std::vector<Clock::time_point> closed_;
};

// The farthest any close came from `start + limit`, in ms.
double worst_error_ms(const std::vector<Clock::time_point>& closes, Clock::time_point start,
                      std::chrono::milliseconds limit) {
    double worst = 0;
    for (const auto at : closes) {
        worst = std::max(worst, std::abs(std::chrono::duration<double, std::milli>(at - (start + limit)).count()));
    }
    return worst;
}

// The whole load: 63 slow heads, 16 stalled bodies and a pinging client that hears 503, then
// four uploads whose cloud step hangs and a fifth that waits for their turn. Full time-outs take
// 45 s; the smoke run scales them down to a tenth.
void BM_TimeOutsUnderLoad(benchmark::State& state) {
    const bool smoke = std::getenv("VOKTA_BENCH_SAMPLES") != nullptr;
    lan::ServerLimits limits;
    if (smoke) {
        limits.head_time /= 10;
        limits.body_idle /= 10;
        limits.slot_wait /= 10;
    }
    for (auto _ : state) {
        const long rss_before = process_status("VmRSS");
        Rig rig(limits);
        asio::io_context watch_io;
        std::vector<std::unique_ptr<Connection>> heads;
        std::vector<std::unique_ptr<Connection>> bodies;
        const auto start = Clock::now();
        // One place under the 64 heads the server keeps is left to the pinger, so that no slow
        // head is put out before its time.
        for (int i = 0; i < 63; ++i) {
            heads.push_back(std::make_unique<Connection>(watch_io, rig.port, slow_source(i)));
            heads.back()->send("GET / HTTP/1.1\r\nHost: ");
        }
        for (int i = 0; i < 16; ++i) {
            bodies.push_back(std::make_unique<Connection>(watch_io, rig.port, stalled_source(i)));
            bodies.back()->send(kStalledBody);
        }
        CloseWatch head_closes(watch_io, heads);
        CloseWatch body_closes(watch_io, bodies);
        std::atomic<bool> watching{true};
        long threads_max = 0;
        long rss_max = 0;
        std::size_t busy = 0;
        double ping_worst_ms = 0;
        bool ping_unanswered = false;
        std::thread pinger([&] {
            while (watching.load()) {
                threads_max = std::max(threads_max, process_status("Threads"));
                rss_max = std::max(rss_max, process_status("VmRSS"));
                const auto sent = Clock::now();
                Connection client(rig.io, rig.port);
                client.send(ping());
                const auto answer = client.answer();
                if (!answer) {
                    ping_unanswered = true;
                    return;
                }
                if (answer->rfind("HTTP/1.1 503", 0) == 0) ++busy;
                ping_worst_ms = std::max(ping_worst_ms,
                                         std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        // Every time-out is due by the later of the two from the start.
        const vokta::bench::Deadline closes_due(std::max(limits.head_time, limits.body_idle) +
                                                vokta::bench::arrival_wait);
        const bool heads_closed = head_closes.run_until_all(heads.size(), closes_due);
        const bool bodies_closed = heads_closed && body_closes.run_until_all(bodies.size(), closes_due);
        watching = false;
        pinger.join();
        if (!heads_closed || !bodies_closed) {
            const std::string closed = heads_closed ? std::to_string(body_closes.closed_count()) + " of the " +
                                                          std::to_string(bodies.size()) + " stalled bodies"
                                                    : std::to_string(head_closes.closed_count()) + " of the " +
                                                          std::to_string(heads.size()) + " slow heads";
            vokta::bench::missed_deadline(state, "the server closed only " + closed, closes_due.within());
            break;
        }
        if (ping_unanswered) {
            vokta::bench::missed_deadline(state, "a ping beside the slow heads got no whole answer",
                                          vokta::bench::arrival_wait);
            break;
        }
        // The answered connections' request threads linger a moment before they end.
        if (!vokta::bench::wait_until(state, vokta::bench::arrival_wait,
                                      "the request threads of the answered connections did not end",
                                      [&] { return rig.server->active_requests() == 0; })) {
            break;
        }

        // The upload turns: four hang in the cloud step, the fifth waits its time and hears 503.
        std::vector<std::unique_ptr<Connection>> uploads;
        const std::string upload = "POST /api/upload?t=" + std::string(kToken) +
                                   " HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\n\r\nx";
        for (int i = 0; i < 4; ++i) {
            uploads.push_back(std::make_unique<Connection>(rig.io, rig.port));
            uploads.back()->send(upload);
        }
        // Their request threads must hold the four turns before the fifth comes: a thread that has
        // started but not yet asked for a turn would lose it to the fifth.
        if (!vokta::bench::wait_until(state, vokta::bench::arrival_wait,
                                      "the four uploads did not all reach the cloud step",
                                      [&] { return rig.gate->held.load() >= 4; })) {
            break;
        }
        const auto fifth_sent = Clock::now();
        Connection fifth(rig.io, rig.port);
        fifth.send(upload);
        const auto fifth_wait = limits.slot_wait + vokta::bench::arrival_wait;
        const auto fifth_answer = fifth.answer(fifth_wait);
        const auto fifth_answered = Clock::now();
        if (!fifth_answer) {
            vokta::bench::missed_deadline(state, "the fifth upload got no whole answer", fifth_wait);
            break;
        }
        if (fifth_answer->rfind("HTTP/1.1 503", 0) != 0) state.SkipWithError("the fifth upload was not refused");

        state.counters["head_close_error_ms"] = worst_error_ms(head_closes.closed(), start, limits.head_time);
        state.counters["body_close_error_ms"] = worst_error_ms(body_closes.closed(), start, limits.body_idle);
        state.counters["slot_wait_error_ms"] = worst_error_ms({fifth_answered}, fifth_sent, limits.slot_wait);
        state.counters["busy_answers"] = static_cast<double>(busy);
        state.counters["ping_worst_ms"] = ping_worst_ms;
        state.counters["threads_max"] = static_cast<double>(threads_max);
        state.counters["threads_allowed"] = static_cast<double>(limits.max_requests + 4);
        state.counters["rss_growth_mib"] = static_cast<double>(rss_max - rss_before) / 1024.0;
    }
}
BENCHMARK(BM_TimeOutsUnderLoad)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// Peers that keep connections to the server from addresses of their own, each opened again a
// moment after the server closes it: idle ones that never finish their head, and reports without
// a token whose body comes one byte every 5 s. They run on one thread of their own.
class Peers {
public:
    Peers(std::uint16_t port, std::chrono::milliseconds trickle_every) : port_(port), trickle_every_(trickle_every) {}
    ~Peers() {
        io_.stop();
        if (thread_.joinable()) thread_.join();
    }

    void hold(std::string source, std::string first_bytes, bool trickles) {
        held_.push_back(std::make_unique<Held>(io_, std::move(source), std::move(first_bytes), trickles));
    }
    void start() {
        for (auto& held : held_) open(*held);
        thread_ = std::thread([this] { io_.run(); });
    }
    long reopened() const { return reopened_.load(); }
    // Of the held connections, those that have been connected at least once.
    long connected_once() const { return connected_once_.load(); }
    std::size_t held() const { return held_.size(); }
    // Their sockets open now.
    long open_now() const { return open_now_.load(); }

private:
    struct Held {
        Held(asio::io_context& io, std::string from, std::string first, bool trickling)
            : socket(io), timer(io), source(std::move(from)), first_bytes(std::move(first)), trickles(trickling) {}
        tcp::socket socket;
        asio::steady_timer timer;
        std::string source;
        std::string first_bytes;
        bool trickles;
        std::array<char, 512> piece{};
        int generation = 0;  // handlers of an earlier connection see a newer one and stop
        bool connected = false;
    };

    void close(Held& held) {
        if (!held.socket.is_open()) return;
        boost::system::error_code ignored;
        held.socket.close(ignored);
        --open_now_;
    }
    void open(Held& held) {
        const int generation = ++held.generation;
        close(held);
        held.timer.cancel();
        boost::system::error_code ignored;
        held.socket.open(tcp::v4(), ignored);
        if (!held.socket.is_open()) return again(held);
        ++open_now_;
        held.socket.bind({asio::ip::make_address_v4(held.source), 0}, ignored);
        held.socket.async_connect({asio::ip::make_address_v4("127.0.0.1"), port_},
                                  [this, &held, generation](boost::system::error_code error) {
                                      if (generation != held.generation) return;
                                      if (error) return again(held);
                                      if (!held.connected) {
                                          held.connected = true;
                                          ++connected_once_;
                                      }
                                      asio::async_write(held.socket, asio::buffer(held.first_bytes),
                                                        [](boost::system::error_code, std::size_t) {});
                                      watch(held, generation);
                                      if (held.trickles) trickle(held, generation);
                                  });
    }
    // Until the server closes it.
    void watch(Held& held, int generation) {
        held.socket.async_read_some(asio::buffer(held.piece),
                                    [this, &held, generation](boost::system::error_code error, std::size_t) {
                                        if (generation != held.generation) return;
                                        if (error) return again(held);
                                        watch(held, generation);
                                    });
    }
    void trickle(Held& held, int generation) {
        held.timer.expires_after(trickle_every_);
        held.timer.async_wait([this, &held, generation](boost::system::error_code error) {
            if (error || generation != held.generation) return;
            asio::async_write(held.socket, asio::buffer("1", 1), [](boost::system::error_code, std::size_t) {});
            trickle(held, generation);
        });
    }
    void again(Held& held) {
        const int generation = ++held.generation;
        close(held);
        ++reopened_;
        held.timer.expires_after(std::chrono::milliseconds(50));
        held.timer.async_wait([this, &held, generation](boost::system::error_code error) {
            if (!error && generation == held.generation) open(held);
        });
    }

    const std::uint16_t port_;
    const std::chrono::milliseconds trickle_every_;
    asio::io_context io_;
    std::vector<std::unique_ptr<Held>> held_;
    std::atomic<long> reopened_{0};
    std::atomic<long> open_now_{0};
    std::atomic<long> connected_once_{0};
    std::thread thread_;
};

// Descriptors this process holds now; -1 when they cannot be counted.
long open_descriptors() {
    const auto count = vokta::platform::open_file_count();
    return count ? static_cast<long>(*count) : -1;
}

// The phone's page and a 256 KiB upload, one after the other, while peers hold 1,100 connections
// that never finish their head (100 from each of 11 addresses) and 20 reports without a token
// that trickle a byte every 5 s (one from each of 20 addresses), each opened again 50 ms after
// the server closes it. The counters: the phone's round trips (p50, p99; target p99 under
// 50 ms), its answers other than 200, the descriptors the server held beyond those it holds idle
// (the median of samples of the process's less the peers' sockets, which move as they are
// opened again), how often the peers had to open again. A soft descriptor
// limit too low for the peers is raised to the hard limit first, and the counter says so.
void BM_PhoneBesideIdleAndTrickledPeers(benchmark::State& state) {
    constexpr int kIdleAddresses = 11;
    constexpr int kIdlePerAddress = 100;
    constexpr int kTricklers = 20;
    const long needed = open_descriptors() + kIdleAddresses * kIdlePerAddress + kTricklers + 512;
    const auto limit = vokta::platform::open_file_limit();
    bool raised = false;
    if (limit && static_cast<long>(limit->soft) < needed) {
        if (static_cast<long>(limit->hard) < needed || !vokta::platform::set_open_file_soft_limit(limit->hard)) {
            state.SkipWithError("the hard descriptor limit is too low for 1,100 idle connections");
            return;
        }
        raised = true;
        std::fprintf(stderr, "lan_server_bench: raised the soft descriptor limit from %llu to the hard limit %llu\n",
                     static_cast<unsigned long long>(limit->soft), static_cast<unsigned long long>(limit->hard));
    }

    lan::ServerServices services;
    services.upload_basemap =
        [](const std::string&, std::string_view, std::string_view,
           std::string_view) -> vokta::core::api::ApiResult<vokta::core::basemaps::BaseMapDetail> {
        vokta::core::basemaps::BaseMapDetail created;
        created.id = "bm-1";
        return created;
    };
    auto shared_state = std::make_shared<lan::LanUploadState>();
    lan::LanServer server(shared_state, std::move(services));
    const std::uint16_t port = server.start(0, "127.0.0.1").value();
    shared_state->add_token(lan::TokenKind::upload, std::string(kToken), Clock::now());

    Peers peers(port, std::chrono::seconds(5));
    for (int address = 0; address < kIdleAddresses; ++address) {
        for (int i = 0; i < kIdlePerAddress; ++i) {
            peers.hold("127.0.0." + std::to_string(2 + address), "GET / HTTP/1.1\r\nHost: ", false);
        }
    }
    for (int i = 0; i < kTricklers; ++i) {
        peers.hold("127.0.0." + std::to_string(20 + i),
                   "POST /api/ios-check HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{", true);
    }
    asio::io_context phone_io;
    const tcp::socket warm(phone_io);  // the phone's I/O context has its descriptors before the count
    const long before = open_descriptors();
    peers.start();
    if (!vokta::bench::wait_until(
            state, vokta::bench::arrival_wait,
            "not all of the peers' " + std::to_string(peers.held()) + " connections were made",
            [&] { return peers.connected_once() == static_cast<long>(peers.held()); }, std::chrono::milliseconds(1))) {
        return;
    }

    const std::string page = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
    const std::string picture(256 * 1024, 'p');
    const std::string upload = "POST /api/upload?t=" + std::string(kToken) +
                               "&name=shot.png HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                               std::to_string(picture.size()) + "\r\n\r\n" + picture;
    std::vector<double> ms;
    long refused = 0;
    std::vector<double> server_descriptors;
    std::map<std::string, long> other_answers;  // by status line, the empty one for a closed connection
    // False when the answer did not come.
    const auto round_trip = [&](const std::string& request, const char* what) {
        const auto start = Clock::now();
        Connection client(phone_io, port);
        // An answer given before the whole request was sent ends the sending.
        (void)client.trickle(request);
        const auto answer = client.answer();
        const auto answered = Clock::now();
        if (!answer) {
            vokta::bench::missed_deadline(state, std::string("the phone's ") + what + " got no whole answer",
                                          vokta::bench::arrival_wait);
            return false;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(answered - start).count());
        if (answer->rfind("HTTP/1.1 200", 0) != 0) {
            ++refused;
            ++other_answers[answer->substr(0, answer->find('\r'))];
        }
        return true;
    };
    for (auto _ : state) {
        if (!round_trip(page, "page") || !round_trip(upload, "upload")) break;
        if (ms.size() % 20 == 2) {
            server_descriptors.push_back(static_cast<double>(open_descriptors() - before - peers.open_now()));
        }
    }
    state.counters["p50_ms"] = percentile(ms, 0.50);
    state.counters["p99_ms"] = percentile(ms, 0.99);
    state.counters["not_200"] = static_cast<double>(refused);
    state.counters["server_descriptors"] = percentile(server_descriptors, 0.50);
    state.counters["peer_reopens"] = static_cast<double>(peers.reopened());
    state.counters["fd_limit_raised"] = raised ? 1 : 0;
    for (const auto& [line, count] : other_answers) {
        std::fprintf(stderr, "lan_server_bench: %ld answers \"%s\"\n", count, line.c_str());
    }
}
BENCHMARK(BM_PhoneBesideIdleAndTrickledPeers)->Iterations(vokta::bench::sample_count(500))->UseRealTime();

}  // namespace
