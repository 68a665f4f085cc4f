// The whole road under the real program, in legs, per sample: the XTest injection (t0, taken just
// before the XTest call and its flush), the raw event as a second X client hears it (t1: the X
// server is done and the program's input worker can read it too), and the control transfer
// carrying the touch report at the emulated phone (t2). Key presses of the tap key to its
// touch-down, and mouse motion with aiming on to the aiming contact's move. Between t1 and t2 the
// program stamps each hand-off between its threads into a board shared with this process (the
// hop table printed after the run); beside the roads a bare accessory HID event transfer from
// this process, with no program involved, for the transfer's own share; a bare wake of one
// sleeping thread by another through the same wake event, sampled between the road's own samples,
// for the floor the machine's scheduling sets under every hand-off; and last the program's own
// cost while nobody types, as it starts without a session and with its session playing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/sample_count.hpp"
#include "bench/wait_until.hpp"
#include "common/road_stamps.hpp"
#include "desktop/base/precise_wait/precise_waiter.hpp"
#include "hid/hid_device.hpp"
#include "hid/hid_report.hpp"
#include "pal/accessory_hid.hpp"
#include "pal/libusb_backend.hpp"
#include "platform/shared_memory.hpp"
#include "testing/scratch_folder.hpp"
#include "testing/emulated_phone/emulated_phone.hpp"
#include "testing/emulated_phone/phone_on_libusb.hpp"
#include "testing/emulated_phone/umockdev_preload.hpp"
#include "testing/eventually.hpp"
#include "testing/road/road.hpp"
#include "testing/road/road_profile.hpp"
#include "testing/x_injector/raw_event_watch.hpp"
#include "testing/tree_path.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vokta::testing::emulated_phone::EmulatedPhone;
namespace road = vokta::testing::road;

constexpr std::uint16_t kTouchId = 3;
// How long a raw event, a touch report or a wake is waited for before the benchmark fails.
constexpr std::chrono::milliseconds kArrivalWait = vokta::bench::arrival_wait;
// 2,000 samples a case.
int sample_count() {
    static const int count = vokta::bench::sample_count(2000);
    return count;
}

using RawEventWatch = vokta::testing::x_injector::RawEventWatch;
using vokta::road_stamps::Hop;
using vokta::road_stamps::hop_count;

// The program's log: the window shell's "page loaded" line, which the road waits for.
constexpr const char* kPlainLog = "info,vokta_platform::window_shell=debug";

// The board the program stamps its hand-offs into, in a file both processes map.
class StampBoard {
public:
    StampBoard() : path_(scratch_.path() / "road-stamps") {
        auto mapped = vokta::platform::SharedFileMap::open(path_, sizeof(vokta::road_stamps::Board));
        if (!mapped) throw std::runtime_error("the stamp board did not map: " + mapped.error().text);
        file_.emplace(std::move(*mapped));
        board_ = ::new (file_->bytes().data()) vokta::road_stamps::Board;
    }
    ~StampBoard() { file_.reset(); }
    StampBoard(const StampBoard&) = delete;
    StampBoard& operator=(const StampBoard&) = delete;

    std::string environment() const { return "VOKTA_ROAD_STAMPS=" + path_.string(); }
    void clear() { board_->clear(); }
    // Each hop's first stamp since clear(); none where the program did not stamp it.
    std::array<std::optional<Clock::time_point>, hop_count> read() const {
        std::array<std::optional<Clock::time_point>, hop_count> out;
        for (std::size_t i = 0; i < hop_count; ++i) {
            const std::int64_t ns = board_->first[i].load(std::memory_order_relaxed);
            if (ns != 0) out[i] = Clock::time_point(std::chrono::nanoseconds(ns));
        }
        return out;
    }
    // False when the HID worker has not come back from a transfer after `at` within kArrivalWait.
    bool wait_transfer_returned_after(Clock::time_point at) const {
        const std::int64_t after = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
        const auto& latest = board_->latest[static_cast<std::size_t>(Hop::transfer_returned)];
        return vokta::testing::eventually([&] { return latest.load(std::memory_order_relaxed) > after; }, kArrivalWait,
                                          20us);
    }

private:
    vokta::testing::ScratchFolder scratch_;
    std::filesystem::path path_;
    std::optional<vokta::platform::SharedFileMap> file_;
    vokta::road_stamps::Board* board_ = nullptr;
};

struct Bed {
    std::unique_ptr<StampBoard> board;
    std::unique_ptr<road::Road> road;
    std::unique_ptr<RawEventWatch> watch;
};

// Ended from main, before the emulated bus it runs on goes away.
std::unique_ptr<Bed>& current_bed() {
    static std::unique_ptr<Bed> current;
    return current;
}

// One program for the whole run, with its session started, the profile chosen and playing.
Bed& the_bed() {
    std::unique_ptr<Bed>& current = current_bed();
    if (current) return *current;
    auto board = std::make_unique<StampBoard>();
    road::RoadSpec spec;
    spec.program = vokta::testing::tree_path(VOKTA_EXE);
    spec.profile_json = road::road_profile_json();
    spec.log_level = kPlainLog;
    spec.environment = {board->environment()};
    auto booted = road::Road::boot(std::move(spec));
    if (!booted) throw std::runtime_error(booted.error());
    road::Road& bed = **booted;
    const std::function<road::Step()> steps[] = {[&] { return bed.start_session(); },
                                                 [&] { return bed.choose_profile(); }, [&] { return bed.play(); }};
    for (const auto& step : steps) {
        if (auto done = step(); !done) throw std::runtime_error(done.error());
    }
    auto watch = RawEventWatch::open((**booted).display_name());
    if (!watch) throw std::runtime_error("no XInput 2.2 raw events on the road's display");
    current = std::make_unique<Bed>(Bed{std::move(board), std::move(*booted), std::move(watch)});
    return *current;
}

// The value at quantile `q` of an ascending leg.
double quantile(const std::vector<double>& sorted, double q) {
    return sorted[static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1))];
}

struct Spread {
    double median = 0;
    double p99 = 0;
    double max = 0;
};

Spread spread_of(std::vector<double> micros) {
    std::sort(micros.begin(), micros.end());
    return {quantile(micros, 0.5), quantile(micros, 0.99), micros.back()};
}

// Median, 99th percentile and maximum in microseconds, as counters named `prefix`_...
void report_leg(benchmark::State& state, const std::string& prefix, std::vector<double> micros) {
    if (micros.empty()) return;
    const Spread s = spread_of(std::move(micros));
    state.counters[prefix + "median_us"] = s.median;
    state.counters[prefix + "p99_us"] = s.p99;
    state.counters[prefix + "max_us"] = s.max;
}

double micros_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::micro>(to - from).count();
}

// The hop table rows of one benchmark, printed after the run so both roads sit side by side.
struct HopRow {
    std::string leg;
    std::size_t samples = 0;
    Spread spread;
};
struct HopTable {
    std::string benchmark;
    std::vector<HopRow> rows;
};
std::vector<HopTable>& hop_tables() {
    static std::vector<HopTable> tables;
    return tables;
}

// One sample's stamps: injection, raw event heard here, the program's hand-offs, arrival at the
// phone.
struct Stamps {
    Clock::time_point injected;
    Clock::time_point raw_seen;
    Clock::time_point arrived;
    std::array<std::optional<Clock::time_point>, hop_count> hops;
};

// A leg between two points of a sample; hop_count stands for the arrival at the phone.
struct LegSpec {
    const char* name;
    std::size_t from;
    std::size_t to;
};
constexpr std::size_t kArrival = hop_count;
constexpr std::size_t at(Hop hop) { return static_cast<std::size_t>(hop); }
constexpr LegSpec kHopLegs[] = {
    {"raw_read -> worker_took (X reader to input worker)", at(Hop::raw_read), at(Hop::worker_took)},
    {"worker_took -> queue_pushed (input worker's work)", at(Hop::worker_took), at(Hop::queue_pushed)},
    {"queue_pushed -> engine_woken (engine wake)", at(Hop::queue_pushed), at(Hop::engine_woken)},
    {"engine_woken -> record_taken", at(Hop::engine_woken), at(Hop::record_taken)},
    {"record_taken -> report_built (engine's work)", at(Hop::record_taken), at(Hop::report_built)},
    {"report_built -> hid_handed", at(Hop::report_built), at(Hop::hid_handed)},
    {"hid_handed -> hid_woken (HID worker wake)", at(Hop::hid_handed), at(Hop::hid_woken)},
    {"hid_woken -> transfer_started", at(Hop::hid_woken), at(Hop::transfer_started)},
    {"transfer_started -> arrival (transfer)", at(Hop::transfer_started), kArrival},
    {"transfer_started -> transfer_returned (round trip)", at(Hop::transfer_started), at(Hop::transfer_returned)},
    {"raw_read -> transfer_started", at(Hop::raw_read), at(Hop::transfer_started)},
    {"raw_read -> arrival (desktop share)", at(Hop::raw_read), kArrival},
};

// The road's wakes without the road: threads asleep in a precise waiter without a deadline, as
// the engine and the HID worker sleep between events, each woken by the one before through its
// waker, three in a chain as the road wakes three threads between the X reader and the transfer.
// A road benchmark takes one chain sample after each of its own, on the same quiet road, so both
// see the same machine at the same moments.
class BareChain {
public:
    static constexpr std::size_t kLength = 3;

    BareChain() {
        for (std::size_t i = 0; i <= kLength; ++i) {
            auto waiter = vokta::precise_wait::PreciseWaiter::create();
            if (!waiter) throw std::runtime_error(waiter.error().text);
            sleepers_.push_back(std::unique_ptr<Sleeper>(new Sleeper{std::move(*waiter)}));
        }
        for (std::size_t i = 0; i < kLength; ++i) {
            threads_.emplace_back([this, i] {
                Sleeper& me = *sleepers_[i];
                const vokta::precise_wait::Waker next = sleepers_[i + 1]->waiter.waker();
                while (me.waiter.wait_until(std::nullopt) && !stop_.load()) {
                    me.woken.store(Clock::now().time_since_epoch().count());
                    next.wake();
                }
            });
        }
    }
    ~BareChain() {
        stop_ = true;
        for (std::size_t i = 0; i < kLength; ++i) sleepers_[i]->waiter.waker().wake();
        threads_.clear();
    }
    BareChain(const BareChain&) = delete;
    BareChain& operator=(const BareChain&) = delete;

    // Wakes the chain once: the first sleeper's wake and the last one's, in microseconds. False
    // when the wake did not come down the chain.
    [[nodiscard]] bool sample(benchmark::State& state) {
        const auto start = Clock::now();
        sleepers_.front()->waiter.waker().wake();
        if (!sleepers_.back()->waiter.wait_until(start + kArrivalWait)) {
            vokta::bench::missed_deadline(state, "the bare chain's wake did not reach its last sleeper", kArrivalWait);
            return false;
        }
        const auto at = [](const Sleeper& s) { return Clock::time_point(Clock::duration(s.woken.load())); };
        one_.push_back(micros_between(start, at(*sleepers_.front())));
        all_.push_back(micros_between(start, at(*sleepers_[kLength - 1])));
        return true;
    }

    void add_rows(HopTable& table) const {
        if (one_.empty()) return;
        table.rows.push_back({"bare: one thread wake (same run)", one_.size(), spread_of(one_)});
        table.rows.push_back({"bare: three wakes in a chain (same run)", all_.size(), spread_of(all_)});
    }

private:
    struct Sleeper {
        vokta::precise_wait::PreciseWaiter waiter;
        std::atomic<Clock::rep> woken{0};
    };
    // The last one is the sampling thread's own.
    std::vector<std::unique_ptr<Sleeper>> sleepers_;
    std::atomic<bool> stop_{false};
    std::vector<std::jthread> threads_;
    std::vector<double> one_;
    std::vector<double> all_;
};

// Every sample's stamps, so each leg's own p99 is quoted: a difference of medians says nothing
// about the tail. total: t2 - t0; x_server: t1 - t0; desktop: t2 - t1 (input worker, engine,
// HID worker and transfer), split by the program's hand-offs in the hop table.
class Legs {
public:
    Legs() { samples_.reserve(sample_count()); }
    void add(benchmark::State& state, const Stamps& stamps) {
        samples_.push_back(stamps);
        state.SetIterationTime(micros_between(stamps.injected, stamps.arrived) / 1e6);
    }
    void report(benchmark::State& state, const char* benchmark, const BareChain& chain) const {
        std::vector<double> total;
        std::vector<double> x_server;
        std::vector<double> desktop;
        for (const Stamps& s : samples_) {
            total.push_back(micros_between(s.injected, s.arrived));
            x_server.push_back(micros_between(s.injected, s.raw_seen));
            desktop.push_back(micros_between(s.raw_seen, s.arrived));
        }
        report_leg(state, "total_", std::move(total));
        report_leg(state, "x_server_", std::move(x_server));
        report_leg(state, "desktop_", std::move(desktop));

        HopTable table{benchmark, {}};
        for (const LegSpec& leg : kHopLegs) {
            std::vector<double> micros;
            for (const Stamps& s : samples_) {
                const auto from = s.hops[leg.from];
                const auto to = leg.to == kArrival ? std::optional(s.arrived) : s.hops[leg.to];
                if (from && to) micros.push_back(micros_between(*from, *to));
            }
            if (!micros.empty()) table.rows.push_back({leg.name, micros.size(), spread_of(micros)});
        }
        const auto find = [&table](std::string_view prefix) -> const HopRow* {
            for (const HopRow& row : table.rows) {
                if (row.leg.starts_with(prefix)) return &row;
            }
            return nullptr;
        };
        if (const HopRow* row = find("raw_read -> transfer_started")) {
            state.counters["raw_to_send_median_us"] = row->spread.median;
            state.counters["raw_to_send_p99_us"] = row->spread.p99;
        }
        if (const HopRow* row = find("raw_read -> arrival")) {
            state.counters["raw_to_arrival_p99_us"] = row->spread.p99;
        }
        chain.add_rows(table);
        hop_tables().push_back(std::move(table));
    }

private:
    std::vector<Stamps> samples_;
};

// Waits for the touch report after `seen` and gives its arrival; none after kArrivalWait.
std::optional<Clock::time_point> next_touch(EmulatedPhone& phone, std::size_t seen) {
    if (!phone.wait_for_hid_events(kTouchId, seen + 1, kArrivalWait)) return std::nullopt;
    return phone.hid_events(kTouchId, seen).front().arrived_at;
}

// The touch report count once 3 ms pass without a new one: a motion sample starts from a quiet
// road, not from the move pacing of the report before it. None when the reports kept coming.
std::optional<std::size_t> settled_touch_count(benchmark::State& state, EmulatedPhone& phone) {
    const vokta::bench::Deadline deadline(kArrivalWait);
    std::size_t seen = phone.hid_event_count(kTouchId);
    while (phone.wait_for_hid_events(kTouchId, seen + 1, 3ms)) {
        if (deadline.passed()) {
            vokta::bench::missed_deadline(state, "the touch reports did not pause for 3 ms", kArrivalWait);
            return std::nullopt;
        }
        seen = phone.hid_event_count(kTouchId);
    }
    return seen;
}

// Presses and releases the tap key once per iteration, a sample from each touch-down. Every press
// waits until the previous lift reached the phone and the HID worker came back from its transfer,
// so no touch-down queues behind a lift. The phone's answer being taken is not that moment: the
// program's libusb asks for one more completion after it, and under the test bed each of those
// requests is a round trip to this process followed by a sleep in its preload library.
void tap_samples(benchmark::State& state, Bed& bed, Legs& legs, BareChain& chain) {
    road::Road& r = *bed.road;
    EmulatedPhone& phone = r.phone();
    const unsigned key = r.key(road::keys::kTap);
    const auto settled = settled_touch_count(state, phone);
    if (!settled) return;
    std::size_t seen = *settled;
    for (auto _ : state) {
        bed.board->clear();
        const auto injected = Clock::now();
        r.x().key_down(key);
        const auto raw_seen = bed.watch->wait_key_press(key, injected, kArrivalWait);
        const auto arrived = next_touch(phone, seen);
        const auto hops = bed.board->read();
        r.x().key_up(key);
        if (!raw_seen || !arrived) {
            vokta::bench::missed_deadline(state,
                                          raw_seen ? "no touch-down reached the phone after the tap key"
                                                   : "no raw key press for the tap key reached this process",
                                          kArrivalWait);
            return;
        }
        legs.add(state, {injected, *raw_seen, *arrived, hops});
        if (!phone.wait_for_hid_events(kTouchId, seen + 2, kArrivalWait)) {
            vokta::bench::missed_deadline(state, "no lift reached the phone after the tap key", kArrivalWait);
            return;
        }
        if (!bed.board->wait_transfer_returned_after(phone.hid_events(kTouchId, seen + 1).front().arrived_at)) {
            vokta::bench::missed_deadline(state, "the HID worker did not come back from the lift's transfer",
                                          kArrivalWait);
            return;
        }
        seen += 2;
        if (phone.hid_event_count(kTouchId) != seen) {
            state.SkipWithError("the tap sent more than its touch-down and lift");
            return;
        }
        if (!chain.sample(state)) return;
    }
}

void BM_KeyPressToTouchDown(benchmark::State& state) {
    Legs legs;
    BareChain chain;
    tap_samples(state, the_bed(), legs, chain);
    legs.report(state, "key press -> touch-down", chain);
}
BENCHMARK(BM_KeyPressToTouchDown)->Iterations(sample_count())->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_MotionToAimingMove(benchmark::State& state) {
    Bed& bed = the_bed();
    road::Road& r = *bed.road;
    EmulatedPhone& phone = r.phone();
    r.x().tap(r.key(road::keys::kCaptureToggle));
    const std::size_t before = phone.hid_event_count(kTouchId);
    r.x().tap(r.key(road::keys::kAimingToggle));
    // Aiming places its contact on the first motion it takes: one every 100 ms until then.
    const vokta::bench::Deadline aiming_due(kArrivalWait);
    while (phone.hid_event_count(kTouchId) == before && !aiming_due.passed()) {
        r.x().move_by(2, 0);
        (void)phone.wait_for_hid_events(kTouchId, before + 1, 100ms);
    }
    if (phone.hid_event_count(kTouchId) == before) {
        vokta::bench::missed_deadline(state, "aiming's contact did not reach the phone", kArrivalWait);
        return;
    }
    Legs legs;
    BareChain chain;
    int direction = 1;
    for (auto _ : state) {
        const auto seen = settled_touch_count(state, phone);
        if (!seen || !chain.sample(state)) break;
        bed.board->clear();
        const auto injected = Clock::now();
        r.x().move_by(2 * direction, 0);
        direction = -direction;
        const auto raw_seen = bed.watch->wait_motion(injected, kArrivalWait);
        const auto arrived = next_touch(phone, *seen);
        if (!raw_seen || !arrived) {
            vokta::bench::missed_deadline(state,
                                          raw_seen ? "no aiming move reached the phone after the motion"
                                                   : "no raw motion reached this process",
                                          kArrivalWait);
            break;
        }
        legs.add(state, {injected, *raw_seen, *arrived, bed.board->read()});
    }
    r.x().tap(r.key(road::keys::kAimingToggle));
    r.x().tap(r.key(road::keys::kCaptureToggle));
    legs.report(state, "motion -> aiming move", chain);
}
BENCHMARK(BM_MotionToAimingMove)->Iterations(sample_count())->UseManualTime()->Unit(benchmark::kMicrosecond);

// One accessory HID event from this process through pal's accessory requests: the transfer alone.
void BM_AccessoryTransferAlone(benchmark::State& state) {
    const auto backend = vokta_pal::libusb_backend();
    vokta::testing::emulated_phone::PhoneBehaviour behaviour;
    behaviour.serial = "ROADBENCH-TRANSFER";
    auto phone = EmulatedPhone::plug_in(behaviour);
    const auto accessory = vokta::testing::emulated_phone::activate_accessory(*backend, *phone, 5000ms);
    if (!accessory) {
        state.SkipWithError(accessory.error().c_str());
        return;
    }
    auto handle = backend->open(accessory->id);
    if (!handle) {
        state.SkipWithError("the accessory device did not open");
        return;
    }
    const std::uint8_t id = vokta::hid::hid_id(vokta::hid::HidDeviceKind::Touch);
    const auto descriptor = vokta::hid::report_descriptor(vokta::hid::HidDeviceKind::Touch);
    (void)backend->control_transfer(**handle,
                                    vokta_pal::register_hid_request(id, static_cast<std::uint16_t>(descriptor.size())));
    (void)backend->control_transfer(**handle, vokta_pal::set_report_descriptor_request(id, descriptor));
    std::vector<double> arrival;
    std::vector<double> round_trip;
    arrival.reserve(sample_count());
    round_trip.reserve(sample_count());
    std::size_t seen = 0;
    for (auto _ : state) {
        const auto report = vokta::hid::touch_report(true, 0, 50, 50, 1);
        const auto sent = Clock::now();
        const auto done = backend->control_transfer(**handle, vokta_pal::send_hid_event_request(id, report));
        const auto returned = Clock::now();
        if (!done) {
            state.SkipWithError("the transfer failed");
            break;
        }
        if (!phone->wait_for_hid_events(id, seen + 1, kArrivalWait)) {
            vokta::bench::missed_deadline(state, "the phone did not record the transfer", kArrivalWait);
            break;
        }
        const auto events = phone->hid_events(id, seen);
        seen += events.size();
        arrival.push_back(micros_between(sent, events.front().arrived_at));
        round_trip.push_back(micros_between(sent, returned));
        state.SetIterationTime(arrival.back() / 1e6);
    }
    (void)backend->control_transfer(**handle, vokta_pal::unregister_hid_request(id));
    report_leg(state, "arrival_", std::move(arrival));
    report_leg(state, "round_trip_", std::move(round_trip));
}
BENCHMARK(BM_AccessoryTransferAlone)->Iterations(sample_count())->UseManualTime()->Unit(benchmark::kMicrosecond);

// One thread of the program as /proc shows it: its name, CPU time in clock ticks (USER_HZ, 100 a
// second on Linux) and how often it went to sleep.
struct ThreadLook {
    std::string name;
    long ticks = 0;
    long sleeps = 0;
    long long on_cpu_ns = 0;
};

std::string first_line(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// utime + stime of a stat line; the name in parentheses may hold spaces, so fields count from
// its closing parenthesis.
long stat_ticks(const std::string& stat) {
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) {
            stime = std::stol(field);
            break;
        }
    }
    return utime + stime;
}

// The thread's time on a CPU in nanoseconds (first field of schedstat): exact where utime and
// stime are sampled at the clock tick, which cannot tell a few milliseconds apart.
long long on_cpu_ns(const std::filesystem::path& schedstat) {
    std::ifstream in(schedstat);
    long long ns = 0;
    in >> ns;
    return ns;
}

long voluntary_switches(const std::filesystem::path& status) {
    std::ifstream in(status);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("voluntary_ctxt_switches:")) return std::stol(line.substr(line.find(':') + 1));
    }
    return 0;
}

std::map<std::string, ThreadLook> look_at_threads(int pid) {
    std::map<std::string, ThreadLook> threads;
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        ThreadLook look{first_line(task.path() / "comm"), stat_ticks(first_line(task.path() / "stat")),
                        voluntary_switches(task.path() / "status"), on_cpu_ns(task.path() / "schedstat")};
        threads.emplace(task.path().filename().string(), std::move(look));
    }
    return threads;
}

std::vector<std::string>& idle_lines() {
    static std::vector<std::string> lines;
    return lines;
}

// Waits until the window's thread has finished drawing the first pages and what the start's
// answers bring (under 2 ms on a CPU in 2 s, or 30 s at most); says how long that took and what
// it cost.
std::string settle(int pid) {
    const std::filesystem::path window_thread = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid);
    const auto program_ms = [&] {
        double sum = 0;
        for (const auto& [tid, look] : look_at_threads(pid)) sum += static_cast<double>(look.on_cpu_ns) / 1e6;
        return sum;
    };
    const auto start = std::chrono::steady_clock::now();
    const double program_before = program_ms();
    long long window_before = on_cpu_ns(window_thread / "schedstat");
    do {
        std::this_thread::sleep_for(2s);
        const long long window_now = on_cpu_ns(window_thread / "schedstat");
        if (window_now - window_before < 2'000'000) break;
        window_before = window_now;
    } while (std::chrono::steady_clock::now() - start < 30s);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char line[160];
    std::snprintf(line, sizeof line, "  settling: the window drew for %.1f s, %.0f ms on a CPU, before the idle time",
                  seconds, program_ms() - program_before);
    return line;
}

// The program's CPU time over ten seconds with nobody at the keyboard (one in the smoke run's few
// samples) once its window has settled, and per thread how often it woke (went back to sleep)
// meanwhile.
void measure_idle(benchmark::State& state, int pid, std::string_view title) {
    const std::filesystem::path stat = "/proc/" + std::to_string(pid) + "/stat";
    const auto quiet = sample_count() < 100 ? 1s : 10s;
    for (auto _ : state) {
        const std::string settled = settle(pid);
        const long before = stat_ticks(first_line(stat));
        const auto threads_before = look_at_threads(pid);
        std::this_thread::sleep_for(quiet);
        const long after = stat_ticks(first_line(stat));
        const auto threads_after = look_at_threads(pid);
        state.SetIterationTime(std::chrono::duration<double>(quiet).count());
        const double cpu_ms = static_cast<double>(after - before) * 10.0;
        state.counters["cpu_ms"] = cpu_ms;
        char total[160];
        std::snprintf(total, sizeof total, "%.*s: program CPU time over %lld s idle (utime+stime): %.0f ms",
                      static_cast<int>(title.size()), title.data(), static_cast<long long>(quiet.count()), cpu_ms);
        idle_lines().emplace_back(total);
        idle_lines().push_back(settled);
        std::vector<std::string> thread_lines;
        double threads_on_cpu_ms = 0;
        for (const auto& [tid, look] : threads_after) {
            const auto was = threads_before.find(tid);
            if (was == threads_before.end()) continue;
            const long sleeps = look.sleeps - was->second.sleeps;
            const long ticks = look.ticks - was->second.ticks;
            const double on_cpu_ms = static_cast<double>(look.on_cpu_ns - was->second.on_cpu_ns) / 1e6;
            threads_on_cpu_ms += on_cpu_ms;
            const bool road = look.name.starts_with("vokta-runtime") || look.name == "hid-session" ||
                              look.name.starts_with("vokta-native-in") || look.name == "vokta-x11-input";
            if (sleeps == 0 && ticks == 0 && on_cpu_ms < 0.05 && !road) continue;
            char line[200];
            std::snprintf(line, sizeof line, "  %-24s %8ld wake-ups %8.0f ms CPU %9.2f ms on CPU", look.name.c_str(),
                          sleeps, static_cast<double>(ticks) * 10.0, on_cpu_ms);
            thread_lines.emplace_back(line);
        }
        state.counters["on_cpu_ms"] = threads_on_cpu_ms;
        char exact[160];
        std::snprintf(exact, sizeof exact, "  threads there throughout, time on a CPU: %.2f ms", threads_on_cpu_ms);
        idle_lines().emplace_back(exact);
        idle_lines().insert(idle_lines().end(), thread_lines.begin(), thread_lines.end());
    }
}

// The program as it starts, with the phone plugged in and no session: what runs is the LAN
// server, the cursor link and the device watcher beside the window. A program of its own, so the
// shared one is ended first; the benchmarks after it boot that again.
void BM_IdleProgramAtStart(benchmark::State& state) {
    current_bed().reset();
    road::RoadSpec spec;
    spec.program = vokta::testing::tree_path(VOKTA_EXE);
    spec.profile_json = road::road_profile_json();
    spec.log_level = kPlainLog;
    auto booted = road::Road::boot(std::move(spec));
    if (!booted) {
        state.SkipWithError(booted.error().c_str());
        return;
    }
    measure_idle(state, (**booted).program_pid(), "at start, no session");
}
BENCHMARK(BM_IdleProgramAtStart)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The program with its session and engine running and nobody at the keyboard.
void BM_IdleProgram(benchmark::State& state) { measure_idle(state, the_bed().road->program_pid(), "session playing"); }
BENCHMARK(BM_IdleProgram)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void print_hop_tables() {
    for (const HopTable& table : hop_tables()) {
        std::printf("\n%s\n%-56s %8s %10s %10s %10s\n", table.benchmark.c_str(), "leg", "samples", "median_us",
                    "p99_us", "max_us");
        for (const HopRow& row : table.rows) {
            std::printf("%-56s %8zu %10.1f %10.1f %10.1f\n", row.leg.c_str(), row.samples, row.spread.median,
                        row.spread.p99, row.spread.max);
        }
    }
    if (!idle_lines().empty()) std::printf("\n");
    for (const std::string& line : idle_lines()) std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    vokta::testing::emulated_phone::run_under_umockdev(argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    current_bed().reset();
    print_hop_tables();
    benchmark::Shutdown();
    return vokta::bench::exit_status();
}
