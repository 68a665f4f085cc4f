// Reports through the HID session worker to the emulated phone over the real libusb: the time
// from handing a report to the direct send path until the phone has it (one control transfer
// round trip included), one at a time and in bursts.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/wait_until.hpp"
#include "desktop/usb/hid_session/hid_session_state.hpp"
#include "pal/accessory.hpp"
#include "pal/libusb_backend.hpp"
#include "testing/emulated_phone/emulated_phone.hpp"
#include "testing/emulated_phone/phone_on_libusb.hpp"
#include "testing/emulated_phone/umockdev_preload.hpp"

namespace {

using namespace std::chrono_literals;
using vokta::hid_session::HidSessionState;
using vokta::testing::emulated_phone::EmulatedPhone;

struct Bed {
    std::shared_ptr<vokta_pal::UsbBackend> backend = vokta_pal::libusb_backend();
    std::unique_ptr<EmulatedPhone> phone;
    std::shared_ptr<HidSessionState> state;

    Bed() {
        phone = EmulatedPhone::plug_in({});
        const auto accessory = vokta::testing::emulated_phone::activate_accessory(*backend, *phone, 5000ms);
        if (!accessory) throw std::runtime_error(accessory.error());
        vokta::hid_session::SessionServices services;
        services.usb_backend = backend;
        state = std::make_shared<HidSessionState>(std::move(services));
        vokta::hid_session::HidSessionStartArgs args;
        args.device_selector = accessory->platform_id;
        args.devices = {vokta::hid::HidDeviceKind::Keyboard};
        if (!state->start_session(args)) throw std::runtime_error("session start failed");
    }

    std::size_t delivered() const { return phone->hid_devices().at(1).events.size(); }
};

Bed& bed() {
    static Bed instance;
    return instance;
}

// Yields between looks: the wait is part of what is measured.
bool wait_delivered(benchmark::State& state, const Bed& b, std::size_t count, const std::string& what) {
    return vokta::bench::wait_until(
        state, vokta::bench::arrival_wait, what, [&] { return b.delivered() >= count; },
        std::chrono::microseconds::zero());
}

// One report, then wait until the phone has it: the per-report latency.
void BM_ReportRoundTrip(benchmark::State& state) {
    Bed& b = bed();
    std::size_t expected = b.delivered();
    const std::vector<std::uint8_t> report(8, 0);
    for (auto _ : state) {
        if (!b.state->send_direct(vokta::hid_session::keyboard_report_kind, report)) {
            state.SkipWithError("send refused");
            break;
        }
        if (!wait_delivered(state, b, ++expected, "the phone did not get the report")) break;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReportRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A burst of reports queued at once: what the worker sustains.
void BM_ReportBurst(benchmark::State& state) {
    Bed& b = bed();
    const auto burst = static_cast<std::size_t>(state.range(0));
    std::size_t expected = b.delivered();
    std::vector<std::uint8_t> report(8, 0);
    for (auto _ : state) {
        for (std::size_t i = 0; i < burst; ++i) {
            report[2] = static_cast<std::uint8_t>(4 + i % 26);
            (void)b.state->send_direct(vokta::hid_session::keyboard_report_kind, report);
        }
        expected += burst;
        if (!wait_delivered(state, b, expected,
                            "the phone did not get all " + std::to_string(burst) + " reports of the burst")) {
            break;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * burst));
}
BENCHMARK(BM_ReportBurst)->Arg(64)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    vokta::testing::emulated_phone::run_under_umockdev(argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    bed().state->stop_command();
    benchmark::Shutdown();
    return vokta::bench::exit_status();
}
