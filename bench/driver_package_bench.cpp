// What the install plan's package work costs: checking a 60 MiB package in memory (the whole
// file hashed, its 60 MiB catalogue inflated and hashed, the INF searched) should stay well under
// a second; a package key under 10 microseconds.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include <nlohmann/json.hpp>

#include "core/drivers/package_key.hpp"
#include "core/drivers/test_package.hpp"
#include "core/drivers/verify.hpp"

namespace {

namespace drivers = vokta::core::drivers;

// Bytes that deflate does not shrink, so the package file is as large as its contents.
std::string noise(std::size_t size) {
    std::mt19937_64 random(7);
    std::string out(size, '\0');
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t word = random();
        for (int b = 0; b < 8; ++b) out[i + b] = static_cast<char>(word >> (8 * b));
    }
    return out;
}

void BM_Verify60MiBPackage(benchmark::State& state) {
    const std::string package = drivers::testing::build_zip(
        {{"driver/vokta.inf", drivers::testing::inf_text()}, {"driver/vokta.cat", noise(60u * 1024 * 1024)}});
    const drivers::DriverPackageExpectations expected{.hardware_id = drivers::testing::kHardwareId};
    for (auto _ : state) {
        auto record = drivers::verify_driver_package(package, expected);
        benchmark::DoNotOptimize(record);
        if (!record.passed) state.SkipWithError("the package did not pass");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * package.size()));
}
BENCHMARK(BM_Verify60MiBPackage)->Unit(benchmark::kMillisecond);

void BM_PackageKey(benchmark::State& state) {
    const auto dossier = nlohmann::ordered_json::parse(
        R"({"device_context":{"bcDevice":"0x0223","capabilities":["ADB"],"windows_mfg":"Google",)"
        R"("windows_name":"Pixel"},"driver_kind":"temporary_winusb_interface",)"
        R"("os":{"arch":"amd64","name":"windows"},"request_kind":"driver_package_lookup",)"
        R"("schema_version":1,"target":{"hardware_id":"USB\\VID_18D1&PID_4EE2&MI_01",)"
        R"("match_scope":"interface","mi":"01","pid":"4EE2","vid":"18D1"},)"
        R"("template_version":"vokta-driver-temp-v1"})");
    for (auto _ : state) {
        auto key = drivers::driver_package_key(dossier);
        benchmark::DoNotOptimize(key);
    }
}
BENCHMARK(BM_PackageKey)->Unit(benchmark::kMicrosecond);

}  // namespace
