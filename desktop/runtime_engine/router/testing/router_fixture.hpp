#pragma once
// Recording doubles of the engine's neighbours (host, trace writer, application) and a fixture
// that builds a native engine state on a fake clock, loads channel sets and feeds records.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop/runtime_engine/context/testing/context_fixture.hpp"
#include "desktop/runtime_engine/profile/engine_config.hpp"
#include "desktop/runtime_engine/router/engine_state.hpp"
#include "desktop/runtime_engine/router/input_router.hpp"

namespace vokta::runtime_engine::router::testing {

using Bytes = std::vector<std::uint8_t>;
using engine_bridge::HidSendReceipt;

struct MotionCall {
    std::uint8_t buttons = 0;
    engine_bridge::MouseMotion motion;
};

class RecordingHost final : public engine_bridge::EngineHost {
public:
    std::optional<HidSendReceipt> send_keyboard_report(std::uint64_t report) override {
        keyboard.push_back(report);
        return receipt();
    }
    std::optional<HidSendReceipt> queue_mouse_motion(std::uint8_t buttons, engine_bridge::MouseMotion motion) override {
        motions.push_back({buttons, motion});
        return receipt();
    }
    std::optional<HidSendReceipt> send_pointer_report(std::uint64_t report) override {
        pointer.push_back(report);
        return receipt();
    }
    std::optional<HidSendReceipt> queue_mouse_report(std::span<const std::uint8_t> report) override {
        mouse_reports.emplace_back(report.begin(), report.end());
        return receipt();
    }
    void start_app_cursor() override { ++starts; }
    void stop_app_cursor() override { ++stops; }
    void refresh_app_cursor() override { ++refreshes; }
    std::uint64_t set_capture_spec(const engine_bridge::NativeCaptureSpec& spec) override {
        specs.push_back(spec);
        return ++revision;
    }

    [[nodiscard]] std::size_t reports() const {
        return keyboard.size() + motions.size() + pointer.size() + mouse_reports.size();
    }
    void clear() { *this = RecordingHost{}; }

    std::vector<std::uint64_t> keyboard;
    std::vector<MotionCall> motions;
    std::vector<std::uint64_t> pointer;
    std::vector<Bytes> mouse_reports;
    std::vector<engine_bridge::NativeCaptureSpec> specs;
    int starts = 0;
    int stops = 0;
    int refreshes = 0;
    std::uint64_t revision = 100;

private:
    std::optional<HidSendReceipt> receipt() { return HidSendReceipt{++seq_, {}}; }
    std::uint64_t seq_ = 0;
};

struct TraceEntry {
    std::string kind;  // "event", "mark", "value", "meta", "route", "release", "wheel", "pointer"
    std::string name;
    json::Value fields;
};

class RecordingTraceWriter final : public IoTraceWriter {
public:
    void set_enabled(bool on) override { switches.push_back(on); }
    void record_event(std::string_view name, json::Value fields) override { add("event", name, std::move(fields)); }
    void record_input(InputTraceMessage message) override { inputs.push_back(std::move(message)); }
    void record_route(std::string_view name, std::uint8_t source, bool down) override {
        add("route", name, json::Value{{"source", source}, {"down", down}});
    }
    void record_mark(std::string_view text) override { add("mark", text, nullptr); }
    void record_value(std::string_view name, double x, double y) override {
        add("value", name, json::Value::array({x, y}));
    }
    void record_meta(json::Value value) override { add("meta", "", std::move(value)); }
    void post_pointer(PointerTraceMessage message) override {
        add("pointer", message.kind, json::Value::array({message.x, message.y}));
    }
    void post_wheel(double value, Instant) override { add("wheel", "", value); }
    void post_release(std::string_view scope, Instant) override { add("release", scope, nullptr); }
    void post_motion_flush(MotionFlushMessage message) override { flushes.push_back(std::move(message)); }
    void record_touch(std::string name, std::uint64_t, json::Value fields) override {
        add("touch", name, std::move(fields));
    }
    void post_touch_output(engine_bridge::TouchOutputMessage) override {}
    void post_pointer_mirror(const pointer_mirror::PointerMirrorEntry& entry) override { mirrored.push_back(entry); }

    // Every entry of one kind and name, in order.
    [[nodiscard]] std::vector<json::Value> find(std::string_view kind, std::string_view name) const {
        std::vector<json::Value> out;
        for (const TraceEntry& entry : entries) {
            if (entry.kind == kind && entry.name == name) {
                out.push_back(entry.fields);
            }
        }
        return out;
    }
    [[nodiscard]] std::vector<json::Value> events(std::string_view name) const { return find("event", name); }
    void clear() {
        entries.clear();
        inputs.clear();
        flushes.clear();
        mirrored.clear();
    }

    std::vector<bool> switches;
    std::vector<TraceEntry> entries;
    std::vector<InputTraceMessage> inputs;
    std::vector<MotionFlushMessage> flushes;
    std::vector<pointer_mirror::PointerMirrorEntry> mirrored;

private:
    void add(std::string kind, std::string_view name, json::Value fields) {
        entries.push_back({std::move(kind), std::string(name), std::move(fields)});
    }
};

class NoTouchSession final : public engine_bridge::TouchSession {
public:
    std::expected<HidSendReceipt, std::string> send_report(std::uint16_t, std::vector<std::uint8_t>) override {
        return std::unexpected(std::string("session_not_running"));
    }
    std::expected<std::uint64_t, std::string> ios_submit_handle() override {
        return std::unexpected(std::string("session_not_running"));
    }
    engine_bridge::IosSubmitOutcome send_ios(std::vector<std::uint8_t>, std::uint64_t) override {
        return std::unexpected(std::string("session_not_running"));
    }
    void send_ios_cleanup(std::optional<std::uint64_t>) override {}
};

class RecordingPointerSender final : public pointer_mirror::PointerReportSender {
public:
    std::expected<HidSendReceipt, std::string> send_report(std::uint16_t, std::vector<std::uint8_t> report) override {
        sent.push_back(std::move(report));
        return HidSendReceipt{sent.size(), {}};
    }
    std::vector<Bytes> sent;
};

struct Emitted {
    std::string window;
    std::string event;
    json::Value payload;
};

class RecordingApp final : public EngineApp {
public:
    std::expected<void, std::string> emit(std::string_view window, std::string_view event,
                                          const json::Value& payload) override {
        const std::lock_guard lock(mutex);
        emitted.push_back({std::string(window), std::string(event), payload});
        return {};
    }
    std::shared_ptr<engine_bridge::TouchSession> touch_session() override { return session; }
    std::shared_ptr<pointer_mirror::PointerReportSender> pointer_sender() override { return sender; }
    std::shared_ptr<IoTraceWriter> io_trace_writer() override { return writer; }

    std::vector<Emitted> take_emitted() {
        const std::lock_guard lock(mutex);
        return std::exchange(emitted, {});
    }

    std::shared_ptr<NoTouchSession> session = std::make_shared<NoTouchSession>();
    std::shared_ptr<RecordingPointerSender> sender = std::make_shared<RecordingPointerSender>();
    std::shared_ptr<RecordingTraceWriter> writer = std::make_shared<RecordingTraceWriter>();
    std::mutex mutex;
    std::vector<Emitted> emitted;
};

// A load event whose raw payload carries `channels`, `settings` as "globalSettings" and any
// further top-level members of `extra`.
inline engine_bridge::EngineInputEvent load_event(json::Value channels, json::Value settings = nullptr,
                                                  json::Value extra = json::Value::object()) {
    json::Value raw{{"config", json::Value{{"scenes", json::Value::array()}, {"channels", std::move(channels)}}}};
    if (!settings.is_null()) {
        raw["globalSettings"] = std::move(settings);
    }
    for (auto& [key, value] : extra.items()) {
        raw[key] = value;
    }
    auto parsed = profile::EngineLoadPayload::from_value(
        json::Value{{"config", json::Value{{"scenes", json::Value::array()}}}});
    return engine_bridge::events::Load{
        std::make_shared<profile::EngineLoadPayload>(parsed.value_or(profile::EngineLoadPayload{})),
        std::make_shared<json::Value>(std::move(raw))};
}

class RouterHarness {
public:
    RouterHarness() {
        EngineOptions options;
        options.timers = clock_.rt;
        options.table = clock_.table_options();
        options.clock = &clock_.monotonic;
        engine_ = new_engine(app_, ui_cell_, options);
        state_ = make_engine_state(engine_, ui_cell_, host_, &clock_.monotonic);
        state_.io_trace->set_enabled(true);
    }

    [[nodiscard]] Instant now() const { return clock_.monotonic.now(); }

    std::optional<engine_bridge::EngineInputEvent> feed(engine_bridge::EngineInputEvent event) {
        return route(state_, engine_bridge::EngineInputRecord{std::move(event), ++seq_, 0}, now());
    }
    void load(json::Value channels, json::Value settings = nullptr, json::Value extra = json::Value::object()) {
        feed(load_event(std::move(channels), std::move(settings), std::move(extra)));
    }
    void input(engine_bridge::NativeInput what, std::optional<engine_bridge::PointerSample> sample = std::nullopt) {
        route(state_,
              engine_bridge::EngineInputRecord{engine_bridge::NativeInputRecord{sample, now(), what}, ++seq_, 0},
              now());
    }
    void key(std::uint16_t code, bool down) { input(engine_bridge::KeyInput{down, code}); }
    void tap_key(std::uint16_t code) {
        key(code, true);
        key(code, false);
    }
    void button(std::uint8_t index, bool down, std::optional<engine_bridge::PointerSample> sample = std::nullopt) {
        input(engine_bridge::ButtonInput{index, down}, sample);
    }
    void wheel(std::int16_t delta) { input(engine_bridge::WheelInput{delta}); }
    void motion(std::int64_t dx, std::int64_t dy, std::uint64_t revision = 0,
                std::optional<engine_bridge::PointerSample> sample = std::nullopt) {
        engine_bridge::NativeMotionRecord record{sample, now(), now(), dx, dy, revision, 1};
        route(state_, engine_bridge::EngineInputRecord{record, ++seq_, 0}, now());
    }
    void set_aiming(bool on) { state_.core->hooks()->aiming_state_changed.call(on); }
    // The route name of the last input trace message.
    [[nodiscard]] std::string last_route() const {
        return app_->writer->inputs.empty() ? std::string() : app_->writer->inputs.back().route;
    }
    [[nodiscard]] RecordingTraceWriter& trace() const { return *app_->writer; }
    [[nodiscard]] const KeyRoute* route_of(InputCode code) const {
        const auto found = state_.key_routes.find(code);
        return found == state_.key_routes.end() ? nullptr : &found->second;
    }

    context::testing::EngineClock clock_;
    std::shared_ptr<RecordingApp> app_ = std::make_shared<RecordingApp>();
    std::shared_ptr<RecordingHost> host_ = std::make_shared<RecordingHost>();
    std::shared_ptr<UiCell> ui_cell_ = std::make_shared<UiCell>();
    Engine engine_;
    EngineState state_;
    std::uint64_t seq_ = 0;
};

class RouterFixture : public ::testing::Test, public RouterHarness {};

// Key codes of the built-in key table.
inline constexpr std::uint16_t key_a = 0x1E;
inline constexpr std::uint16_t key_f10 = 0x44;
inline constexpr std::uint16_t key_f11 = 0x57;
inline constexpr std::uint16_t key_f12 = 0x58;
inline constexpr std::uint16_t key_unknown = 0x7F;
inline constexpr std::uint8_t left_button = 0;
inline constexpr std::uint8_t right_button = 2;

}  // namespace vokta::runtime_engine::router::testing
