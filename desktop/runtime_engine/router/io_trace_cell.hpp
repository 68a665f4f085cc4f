#pragma once
// The engine's way into the input-to-touch trace. `IoTraceWriter` is the process-wide trace
// state (its switch and its channel to the writer thread); `IoTraceCell` is the engine's handle
// on it with the engine's own on/off flag, and the one object handed to the core, the touch
// output sink and the pointer mirror, so every record of one engine goes through one switch.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/json/scalar_fields.hpp"
#include "common/json/value.hpp"
#include "desktop/runtime_engine/engine_bridge/hid_send_receipt.hpp"
#include "desktop/runtime_engine/engine_bridge/hid_touch_output_sink.hpp"
#include "desktop/runtime_engine/context/io_trace.hpp"
#include "desktop/runtime_engine/pointer_mirror/pointer_mirror.hpp"

namespace vokta::runtime_engine::router {

using Instant = std::chrono::steady_clock::time_point;

// A report handed to the host, with its receipt when the HID session took it.
struct HostSend {
    bool sent = false;
    std::optional<engine_bridge::HidSendReceipt> receipt;
};

// One routed key, button or wheel record.
struct InputTraceMessage {
    std::uint64_t seq = 0;
    Instant at;
    std::string channel;      // "keyboard" or "mouse"
    std::string name;         // key name, "scan:0x…", "button<n>" or "wheel"
    std::optional<bool> down;  // none for the wheel
    std::string route;
    HostSend result;
};

// "position" (the engine pointer moved), "move" (a held cursor tap followed it) or "up".
struct PointerTraceMessage {
    std::string kind;
    double x = 0;
    double y = 0;
    Instant at;
};

struct MotionFlushMessage {
    Instant at;
    Instant first;
    Instant last;
    std::string owner;
    std::string reason;
    std::string outcome;
    std::int64_t dx = 0;
    std::int64_t dy = 0;
    std::uint32_t samples = 0;
};

// A number for a trace field; null when not finite.
json::Value finite_or_null(double value);

// Every call posts without blocking; the writer drops what arrives while the trace is off.
class IoTraceWriter {
public:
    virtual ~IoTraceWriter() = default;
    virtual void set_enabled(bool on) = 0;
    virtual void record_event(std::string_view name, json::Value fields) = 0;
    // `name` is a constant of the program; a writer that can posts this without allocating.
    virtual void record_scalar_event(std::string_view name, const json::ScalarFields& fields) {
        record_event(name, fields.to_map());
    }
    virtual void record_input(InputTraceMessage message) = 0;
    // A mapper press or release: key name, source (0 keyboard, 1 mouse), down.
    virtual void record_route(std::string_view name, std::uint8_t source, bool down) = 0;
    virtual void record_mark(std::string_view text) = 0;
    virtual void record_value(std::string_view name, double x, double y) = 0;
    virtual void record_meta(json::Value value) = 0;
    virtual void post_pointer(PointerTraceMessage message) = 0;
    virtual void post_wheel(double value, Instant at) = 0;
    virtual void post_release(std::string_view scope, Instant at) = 0;
    virtual void post_motion_flush(MotionFlushMessage message) = 0;
    virtual void record_touch(std::string name, std::uint64_t owner, json::Value fields) = 0;
    virtual void post_touch_output(engine_bridge::TouchOutputMessage message) = 0;
    virtual void post_pointer_mirror(const pointer_mirror::PointerMirrorEntry& entry) = 0;
};

// Engine thread only. Nothing is posted while the flag is off or without a writer.
class IoTraceCell final : public context::IoTraceRecorder,
                          public engine_bridge::TouchTrace,
                          public pointer_mirror::PointerMirrorTrace {
public:
    explicit IoTraceCell(std::shared_ptr<IoTraceWriter> writer) : writer_(std::move(writer)) {}

    [[nodiscard]] bool on() const override { return on_ && writer_ != nullptr; }
    [[nodiscard]] bool enabled() const override { return on(); }
    // Switches the flag and the process-wide recorder; no-op when unchanged.
    void set_enabled(bool on);
    [[nodiscard]] bool switched_on() const { return on_; }

    void record_event(std::string_view name, const json::Value& fields) override;
    void record_scalar_event(std::string_view name, const json::ScalarFields& fields) override;
    void record_input(InputTraceMessage message);
    void record_route(std::string_view name, std::uint8_t source, bool down);
    void record_mark(std::string_view text);
    void record_value(std::string_view name, double x, double y);
    void record_meta(json::Value value);
    void post_pointer(PointerTraceMessage message);
    void post_wheel(double value, Instant at);
    void post_release(std::string_view scope, Instant at);
    void post_motion_flush(MotionFlushMessage message);
    void record_touch(std::string name, std::uint64_t owner, json::Value fields) override;
    void post_touch_output(engine_bridge::TouchOutputMessage message) override;
    void post_pointer_mirror(const pointer_mirror::PointerMirrorEntry& entry) override;

private:
    std::shared_ptr<IoTraceWriter> writer_;
    bool on_ = false;
};

}  // namespace vokta::runtime_engine::router
