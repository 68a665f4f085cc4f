// A key press to its first touch report: Engine::press_key, the input event handler, the binding
// table, the tap mapper and the finger table, with the report stamped where the sink takes it.
// Counters give the median and 99th percentile of that latency in nanoseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/runtime_engine/engine/engine.hpp"

namespace {

namespace engine_bridge = vokta::runtime_engine::engine_bridge;
namespace engine = vokta::runtime_engine::engine;
namespace profile = vokta::runtime_engine::profile;
namespace rt = vokta::runtime_engine::rt;
using Clock = std::chrono::steady_clock;
using vokta::json::Value;

// Notes when the first report after a press arrives and keeps nothing.
class StampingSink final : public engine_bridge::TouchOutputSink {
public:
    void submit_touch(std::span<const std::uint8_t>) override {
        if (!stamped) {
            first_report = Clock::now();
            stamped = true;
        }
    }
    void on_ios_failure(std::optional<std::uint64_t>) override {}
    void ios_output_summary(const Value&) override {}
    std::expected<std::uint64_t, std::string> session_probe() override { return 1; }
    engine_bridge::IosSubmitOutcome submit_ios(std::span<const std::uint8_t>,
                                               const engine_bridge::IosSubmission&) override {
        return std::optional(engine_bridge::HidSendReceipt{1, {}});
    }

    Clock::time_point first_report;
    bool stamped = false;
};

profile::EngineLoadPayload tap_profile() {
    Value mappings = Value::array();
    // A few other bindings so the lookup is not trivially the only entry.
    for (const char* key : {"KEYCODE_W", "KEYCODE_A", "KEYCODE_S", "KEYCODE_D", "KEYCODE_Q"}) {
        mappings.push_back(Value{{"mappingType", "Tap"},
                                 {"shortcuts", Value::array({Value{{"keyName", key}}})},
                                 {"shortcut", Value{{"keyName", key}}},
                                 {"position", Value{{"x", 40}, {"y", 60}}},
                                 {"mode", "Sync"}});
    }
    const Value raw{
        {"config", Value{{"scenes", Value::array({Value{{"id", "s"}, {"name", "Main"}, {"mappings", mappings}}})}}}};
    auto payload = profile::EngineLoadPayload::from_value(raw);
    return payload ? *payload : profile::EngineLoadPayload{};
}

void BM_PressKeyToFirstTouchReport(benchmark::State& state) {
    auto sink = std::make_shared<StampingSink>();
    const auto runtime = rt::Rt::create();
    const auto core = engine::Engine::create(runtime, sink);
    core->load(tap_profile());
    const std::string key = "KEYCODE_Q";
    std::vector<double> samples;
    samples.reserve(1 << 20);
    for (auto _ : state) {
        sink->stamped = false;
        const Clock::time_point start = Clock::now();
        core->press_key(key, false);
        if (!sink->stamped) {
            state.SkipWithError("the key press made no touch report");
            break;
        }
        const double ns = std::chrono::duration<double, std::nano>(sink->first_report - start).count();
        state.SetIterationTime(ns * 1e-9);
        if (samples.size() < samples.capacity()) {
            samples.push_back(ns);
        }
        core->forget_held(key, false);
        core->dispatch_key(key, false);
        runtime->run_due();
    }
    if (!samples.empty()) {
        std::sort(samples.begin(), samples.end());
        state.counters["median_ns"] = samples[samples.size() / 2];
        state.counters["p99_ns"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
    }
}
BENCHMARK(BM_PressKeyToFirstTouchReport)->UseManualTime();

}  // namespace
