// The whole road under the real program: from an XTest injection (timed just before the XTest
// call and its flush) until the control transfer carrying its touch report reaches the emulated
// phone. Key presses of the tap key to its touch-down, and mouse motion with aiming on to the
// aiming contact's move; beside them a bare accessory HID event transfer from this process, with
// no program involved, so the road can be split into engine, HID worker and transfer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include "pal/accessory_hid.hpp"
#include "pal/hid_device.hpp"
#include "pal/hid_report.hpp"
#include "pal/libusb_backend.hpp"
#include "testing/emulated_phone/emulated_phone.hpp"
#include "testing/emulated_phone/phone_on_libusb.hpp"
#include "testing/emulated_phone/umockdev_preload.hpp"
#include "testing/road/road.hpp"
#include "testing/road/road_profile.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vokta::testing::emulated_phone::EmulatedPhone;
namespace road = vokta::testing::road;

constexpr std::uint16_t kTouchId = 3;
constexpr int kSamples = 2000;

road::Road& the_road() {
    static std::unique_ptr<road::Road> instance = [] {
        road::RoadSpec spec;
        spec.program = VOKTA_EXE;
        spec.profile_json = road::road_profile_json();
        auto booted = road::Road::boot(std::move(spec));
        if (!booted) throw std::runtime_error(booted.error());
        for (auto step : {&road::Road::start_session, &road::Road::choose_profile, &road::Road::play}) {
            if (auto done = ((**booted).*step)(); !done) throw std::runtime_error(done.error());
        }
        return std::move(*booted);
    }();
    return *instance;
}

// Median and 99th percentile in microseconds, as counters.
void report(benchmark::State& state, std::vector<double> micros) {
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    const auto at = [&](double q) { return micros[static_cast<std::size_t>(q * static_cast<double>(micros.size() - 1))]; };
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = micros.back();
}

double micros_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::micro>(to - from).count();
}

// Waits for the touch report after `seen` and gives its arrival; none after a second.
std::optional<Clock::time_point> next_touch(EmulatedPhone& phone, std::size_t seen) {
    if (!phone.wait_for_hid_events(kTouchId, seen + 1, 1000ms)) return std::nullopt;
    return phone.hid_events(kTouchId, seen).front().arrived_at;
}

// The touch report count once 3 ms pass without a new one: each sample starts from a quiet road,
// not from the pacing of the report before it.
std::size_t settled_touch_count(EmulatedPhone& phone) {
    std::size_t seen = phone.hid_event_count(kTouchId);
    while (phone.wait_for_hid_events(kTouchId, seen + 1, 3ms)) seen = phone.hid_event_count(kTouchId);
    return seen;
}

void BM_KeyPressToTouchDown(benchmark::State& state) {
    road::Road& r = the_road();
    EmulatedPhone& phone = r.phone();
    const unsigned key = r.key(road::keys::kTap);
    std::vector<double> micros;
    micros.reserve(kSamples);
    for (auto _ : state) {
        const std::size_t seen = settled_touch_count(phone);
        const auto injected = Clock::now();
        r.x().key_down(key);
        const auto arrived = next_touch(phone, seen);
        r.x().key_up(key);
        if (!arrived) {
            state.SkipWithError("no touch-down after the tap key");
            break;
        }
        micros.push_back(micros_between(injected, *arrived));
        state.SetIterationTime(micros.back() / 1e6);
        // The lift, before the next press.
        if (!phone.wait_for_hid_events(kTouchId, seen + 2, 1000ms)) {
            state.SkipWithError("no lift after the tap key");
            break;
        }
    }
    report(state, std::move(micros));
}
BENCHMARK(BM_KeyPressToTouchDown)->Iterations(kSamples)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_MotionToAimingMove(benchmark::State& state) {
    road::Road& r = the_road();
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
    std::vector<double> micros;
    micros.reserve(kSamples);
    int direction = 1;
    for (auto _ : state) {
        const std::size_t seen = settled_touch_count(phone);
        const auto injected = Clock::now();
        r.x().move_by(2 * direction, 0);
        direction = -direction;
        const auto arrived = next_touch(phone, seen);
        if (!arrived) {
            state.SkipWithError("no aiming move after the motion");
            break;
        }
        micros.push_back(micros_between(injected, *arrived));
        state.SetIterationTime(micros.back() / 1e6);
    }
    r.x().tap(r.key(road::keys::kAimingToggle));
    r.x().tap(r.key(road::keys::kCaptureToggle));
    report(state, std::move(micros));
}
BENCHMARK(BM_MotionToAimingMove)->Iterations(kSamples)->UseManualTime()->Unit(benchmark::kMicrosecond);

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
    const std::uint8_t id = vokta_pal::hid_id(vokta_pal::HidDeviceKind::Touch);
    const auto descriptor = vokta_pal::report_descriptor(vokta_pal::HidDeviceKind::Touch);
    (void)backend->control_transfer(**handle, vokta_pal::register_hid_request(id, static_cast<std::uint16_t>(descriptor.size())));
    (void)backend->control_transfer(**handle, vokta_pal::set_report_descriptor_request(id, descriptor));
    std::vector<double> arrival;
    std::vector<double> round_trip;
    arrival.reserve(kSamples);
    std::size_t seen = 0;
    for (auto _ : state) {
        const auto report = vokta_pal::touch_report(true, 0, 50, 50, 1);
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
    report(state, std::move(arrival));
    if (!round_trip.empty()) {
        std::sort(round_trip.begin(), round_trip.end());
        state.counters["round_trip_median_us"] = round_trip[round_trip.size() / 2];
    }
}
BENCHMARK(BM_AccessoryTransferAlone)->Iterations(kSamples)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    vokta::testing::emulated_phone::run_under_umockdev(argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
