// The whole road under the real program, in legs, per sample: the XTest injection (t0, taken just
// before the XTest call and its flush), the raw event as a second X client hears it (t1: the X
// server is done and the program's input worker can read it too), and the control transfer
// carrying the touch report at the emulated phone (t2). Key presses of the tap key to its
// touch-down, and mouse motion with aiming on to the aiming contact's move; beside them a bare
// accessory HID event transfer from this process, with no program involved, for the transfer's
// own share of t2 - t1; and the taps once more with the HID worker's trace line on, which splits
// t2 - t1 where the worker began the transfer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/sample_count.hpp"
#include "hid/hid_device.hpp"
#include "hid/hid_report.hpp"
#include "pal/accessory_hid.hpp"
#include "pal/libusb_backend.hpp"
#include "testing/emulated_phone/emulated_phone.hpp"
#include "testing/emulated_phone/phone_on_libusb.hpp"
#include "testing/emulated_phone/umockdev_preload.hpp"
#include "testing/eventually.hpp"
#include "testing/road/road.hpp"
#include "testing/road/road_profile.hpp"
#include "testing/x_injector/raw_event_watch.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vokta::testing::emulated_phone::EmulatedPhone;
namespace road = vokta::testing::road;

constexpr std::uint16_t kTouchId = 3;
// 2,000 samples a case.
int sample_count() {
    static const int count = vokta::bench::sample_count(2000);
    return count;
}

using RawEventWatch = vokta::testing::x_injector::RawEventWatch;

// The program's log: the window shell's "page loaded" line, and for the worker split the HID
// worker's trace line after every report it sent.
constexpr const char* kPlainLog = "info,vokta_platform::window_shell=debug";
constexpr const char* kWorkerTraceLog = "info,vokta_platform::window_shell=debug,vokta_lib::hid_session=trace";

struct Bed {
    std::unique_ptr<road::Road> road;
    std::unique_ptr<RawEventWatch> watch;
};

// Ended from main, before the emulated bus it runs on goes away.
std::unique_ptr<Bed>& current_bed() {
    static std::unique_ptr<Bed> current;
    return current;
}

// One program at a time, booted with `log_level`; asking for another level replaces it.
Bed& the_bed(const char* log_level) {
    std::unique_ptr<Bed>& current = current_bed();
    if (current && current->road->spec().log_level == log_level) return *current;
    current.reset();
    road::RoadSpec spec;
    spec.program = VOKTA_EXE;
    spec.profile_json = road::road_profile_json();
    spec.log_level = log_level;
    auto booted = road::Road::boot(std::move(spec));
    if (!booted) throw std::runtime_error(booted.error());
    for (auto step : {&road::Road::start_session, &road::Road::choose_profile, &road::Road::play}) {
        if (auto done = ((**booted).*step)(); !done) throw std::runtime_error(done.error());
    }
    auto watch = RawEventWatch::open((**booted).display_name());
    if (!watch) throw std::runtime_error("no XInput 2.2 raw events on the road's display");
    current = std::make_unique<Bed>(Bed{std::move(*booted), std::move(watch)});
    return *current;
}

// The value at quantile `q` of an ascending leg.
double quantile(const std::vector<double>& sorted, double q) {
    return sorted[static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1))];
}

// Median, 99th percentile and maximum in microseconds, as counters named `prefix`_...
void report_leg(benchmark::State& state, const std::string& prefix, std::vector<double> micros) {
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    state.counters[prefix + "median_us"] = quantile(micros, 0.5);
    state.counters[prefix + "p99_us"] = quantile(micros, 0.99);
    state.counters[prefix + "max_us"] = micros.back();
}

double micros_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::micro>(to - from).count();
}

// The three stamps of one sample: injection, raw event heard here, arrival at the phone.
struct Stamps {
    Clock::time_point injected;
    Clock::time_point raw_seen;
    Clock::time_point arrived;
};

// Every sample's stamps, so each leg's own p99 is quoted: a difference of medians says nothing
// about the tail. total: t2 - t0; x_server: t1 - t0; desktop: t2 - t1 (input worker, engine,
// HID worker and transfer).
class Legs {
public:
    Legs() { samples_.reserve(sample_count()); }
    void add(benchmark::State& state, const Stamps& stamps) {
        samples_.push_back(stamps);
        state.SetIterationTime(micros_between(stamps.injected, stamps.arrived) / 1e6);
    }
    const std::vector<Stamps>& samples() const { return samples_; }
    void report(benchmark::State& state) const {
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
    }

private:
    std::vector<Stamps> samples_;
};

// Waits for the touch report after `seen` and gives its arrival; none after a second.
std::optional<Clock::time_point> next_touch(EmulatedPhone& phone, std::size_t seen) {
    if (!phone.wait_for_hid_events(kTouchId, seen + 1, 1000ms)) return std::nullopt;
    return phone.hid_events(kTouchId, seen).front().arrived_at;
}

// The touch report count once 3 ms pass without a new one: a motion sample starts from a quiet
// road, not from the move pacing of the report before it.
std::size_t settled_touch_count(EmulatedPhone& phone) {
    std::size_t seen = phone.hid_event_count(kTouchId);
    while (phone.wait_for_hid_events(kTouchId, seen + 1, 3ms)) seen = phone.hid_event_count(kTouchId);
    return seen;
}

// Presses and releases the tap key once per iteration, a sample from each touch-down. Every press
// waits until the previous lift reached the phone and its transfer returned to the program (the
// answer's way back is most of the round trip), so no touch-down queues behind a lift.
// `after_lift`, when given, waits for more of the program to be done after each tap.
void tap_samples(benchmark::State& state, Bed& bed, Legs& legs, const std::function<bool()>& after_lift = {}) {
    road::Road& r = *bed.road;
    EmulatedPhone& phone = r.phone();
    const unsigned key = r.key(road::keys::kTap);
    std::size_t seen = settled_touch_count(phone);
    for (auto _ : state) {
        const auto injected = Clock::now();
        r.x().key_down(key);
        const auto raw_seen = bed.watch->wait_key_press(key, injected, 1000ms);
        const auto arrived = next_touch(phone, seen);
        r.x().key_up(key);
        if (!raw_seen || !arrived) {
            state.SkipWithError(raw_seen ? "no touch-down after the tap key" : "no raw key press for the tap key");
            return;
        }
        legs.add(state, {injected, *raw_seen, *arrived});
        if (!phone.wait_for_hid_events(kTouchId, seen + 2, 1000ms) || !phone.wait_for_answers_taken(1000ms)) {
            state.SkipWithError("no lift after the tap key");
            return;
        }
        seen += 2;
        if (after_lift && !after_lift()) {
            state.SkipWithError("the program never finished the lift");
            return;
        }
        if (phone.hid_event_count(kTouchId) != seen) {
            state.SkipWithError("the tap sent more than its touch-down and lift");
            return;
        }
    }
}

void BM_KeyPressToTouchDown(benchmark::State& state) {
    Legs legs;
    tap_samples(state, the_bed(kPlainLog), legs);
    legs.report(state);
}
BENCHMARK(BM_KeyPressToTouchDown)->Iterations(sample_count())->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_MotionToAimingMove(benchmark::State& state) {
    Bed& bed = the_bed(kPlainLog);
    road::Road& r = *bed.road;
    EmulatedPhone& phone = r.phone();
    r.x().tap(r.key(road::keys::kCaptureToggle));
    const std::size_t before = phone.hid_event_count(kTouchId);
    r.x().tap(r.key(road::keys::kAimingToggle));
    // Aiming places its contact on the first motion.
    for (int i = 0; i < 50 && phone.hid_event_count(kTouchId) == before; ++i) {
        r.x().move_by(2, 0);
        phone.wait_for_hid_events(kTouchId, before + 1, 100ms);
    }
    if (phone.hid_event_count(kTouchId) == before) {
        state.SkipWithError("aiming never put its contact down");
        return;
    }
    Legs legs;
    int direction = 1;
    for (auto _ : state) {
        const std::size_t seen = settled_touch_count(phone);
        const auto injected = Clock::now();
        r.x().move_by(2 * direction, 0);
        direction = -direction;
        const auto raw_seen = bed.watch->wait_motion(injected, 1000ms);
        const auto arrived = next_touch(phone, seen);
        if (!raw_seen || !arrived) {
            state.SkipWithError(raw_seen ? "no aiming move after the motion" : "no raw motion for the motion");
            break;
        }
        legs.add(state, {injected, *raw_seen, *arrived});
    }
    r.x().tap(r.key(road::keys::kAimingToggle));
    r.x().tap(r.key(road::keys::kCaptureToggle));
    legs.report(state);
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
    (void)backend->control_transfer(**handle, vokta_pal::register_hid_request(id, static_cast<std::uint16_t>(descriptor.size())));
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
        const auto events = phone->hid_events(id, seen);
        seen += events.size();
        if (events.empty()) {
            state.SkipWithError("the phone did not record the transfer");
            break;
        }
        arrival.push_back(micros_between(sent, events.front().arrived_at));
        round_trip.push_back(micros_between(sent, returned));
        state.SetIterationTime(arrival.back() / 1e6);
    }
    (void)backend->control_transfer(**handle, vokta_pal::unregister_hid_request(id));
    report_leg(state, "arrival_", std::move(arrival));
    report_leg(state, "round_trip_", std::move(round_trip));
}
BENCHMARK(BM_AccessoryTransferAlone)->Iterations(sample_count())->UseManualTime()->Unit(benchmark::kMicrosecond);

// The wall clock's offset from the steady clock, to place the program's log stamps among ours.
std::chrono::system_clock::duration wall_minus_steady() {
    return std::chrono::system_clock::now().time_since_epoch() -
           std::chrono::duration_cast<std::chrono::system_clock::duration>(Clock::now().time_since_epoch());
}

// The start of the HID worker's trace line for a touch report it sent.
std::string worker_touch_line() { return "hid worker sent report accessory_id=" + std::to_string(kTouchId) + " "; }

// Counts those lines as the program's output grows, scanning each part of it once.
class WorkerTouchLines {
public:
    explicit WorkerTouchLines(const road::Road& r) : road_(r), line_(worker_touch_line()) {}
    std::size_t count() {
        const std::string all = road_.output();
        for (auto at = all.find(line_, scanned_); at != std::string::npos; at = all.find(line_, scanned_)) {
            ++count_;
            scanned_ = at + line_.size();
        }
        // A line still being written is found whole on a later call.
        scanned_ = std::max(scanned_, all.size() < line_.size() ? 0 : all.size() - line_.size());
        return count_;
    }
    // False when fewer than `count` lines were written within a second.
    bool wait_for(std::size_t count) {
        return vokta::testing::eventually([&] { return this->count() >= count; }, 1s, 100us);
    }

private:
    const road::Road& road_;
    const std::string line_;
    std::size_t scanned_ = 0;
    std::size_t count_ = 0;
};

// When the HID worker began each touch report's transfer, on the steady clock, from its trace
// line: stamped on the wall clock (to the microsecond) once the transfer returned, carrying the
// transfer's own elapsed_us.
std::vector<Clock::time_point> worker_send_starts(const std::string& output,
                                                  std::chrono::system_clock::duration offset) {
    using namespace std::chrono;
    const std::string touch = worker_touch_line();
    std::vector<Clock::time_point> starts;
    std::size_t begin = 0;
    while (begin < output.size()) {
        const std::size_t end = std::min(output.find('\n', begin), output.size());
        const std::string_view line(output.data() + begin, end - begin);
        begin = end + 1;
        const auto elapsed_at = line.find("elapsed_us=");
        if (line.find(touch) == std::string_view::npos || elapsed_at == std::string_view::npos) {
            continue;
        }
        int y = 0;
        unsigned mo = 0;
        unsigned d = 0;
        int h = 0;
        int mi = 0;
        int sec = 0;
        long micro = 0;
        long elapsed = 0;
        const std::string text(line);
        if (std::sscanf(text.c_str(), "%4d-%2u-%2uT%2d:%2d:%2d.%6ldZ", &y, &mo, &d, &h, &mi, &sec, &micro) != 7 ||
            std::sscanf(text.c_str() + elapsed_at, "elapsed_us=%ld", &elapsed) != 1) {
            continue;
        }
        const sys_time<microseconds> logged = sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} +
                                              seconds{sec} + microseconds{micro};
        const auto wall_start = logged - microseconds{elapsed};
        starts.emplace_back(duration_cast<Clock::duration>(wall_start.time_since_epoch() - offset));
    }
    std::sort(starts.begin(), starts.end());
    return starts;
}

// The same taps with the HID worker's trace on, t2 - t1 split at the worker's send: input worker,
// engine and hand-off to the HID worker (handoff_), then the worker's transfer to the phone
// (transfer_). The trace costs a console write after each send, so the plain run's totals stay
// the headline.
void BM_KeyPressWorkerSplit(benchmark::State& state) {
    Bed& bed = the_bed(kWorkerTraceLog);
    Legs legs;
    const auto offset_before = wall_minus_steady();
    // The trace line is written after each transfer returned; the next press waits for the lift's.
    WorkerTouchLines lines(*bed.road);
    std::size_t written = lines.count();
    tap_samples(state, bed, legs, [&] { return lines.wait_for(written += 2); });
    const auto offset_after = wall_minus_steady();
    legs.report(state);
    // A wall clock being slewed would move the split; the drift over the run bounds that error.
    state.counters["wall_clock_drift_us"] =
        std::chrono::duration<double, std::micro>(offset_after - offset_before).count();
    const auto starts = worker_send_starts(bed.road->output(), offset_before + (offset_after - offset_before) / 2);
    std::vector<double> handoff;
    std::vector<double> transfer;
    for (const Stamps& s : legs.samples()) {
        // The last send begun before the report arrived is the one that carried it.
        const auto after = std::upper_bound(starts.begin(), starts.end(), s.arrived);
        if (after == starts.begin() || *std::prev(after) < s.raw_seen) continue;
        handoff.push_back(micros_between(s.raw_seen, *std::prev(after)));
        transfer.push_back(micros_between(*std::prev(after), s.arrived));
    }
    state.counters["matched"] = static_cast<double>(handoff.size());
    report_leg(state, "handoff_", std::move(handoff));
    report_leg(state, "transfer_", std::move(transfer));
}
BENCHMARK(BM_KeyPressWorkerSplit)->Iterations(sample_count())->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    vokta::testing::emulated_phone::run_under_umockdev(argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    current_bed().reset();
    benchmark::Shutdown();
    return 0;
}
